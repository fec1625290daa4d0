/*
 * Source and output lists are each built once, on first use, with MP3 and WMA ahead of the libav
 * ones; lookups scan in that order and return the first whose Format matches, or null.
 */
#include "engine/Formats.h"

#include "engine/OutputCheck.h"

#include "engine/libav/LibavOutputs.h"
#include "engine/libav/LibavSources.h"
#include "engine/mp3/Mp3Formats.h"
#include "engine/wma/WmaFormats.h"

const std::vector<const SourceFormat*>& SourceFormats()
{
    // The static local is initialised once, on the first call, even when threads call at once.
    static const std::vector<const SourceFormat*> formats = [] {
        std::vector<const SourceFormat*> f = {&Mp3Source(), &WmaSource()};
        for (const SourceFormat* s : LibavSources())
            f.push_back(s);
        return f;
    }();
    return formats;
}

const SourceFormat* FindSourceFormat(AudioFormat format)
{
    for (const SourceFormat* f : SourceFormats())
        if (f->Format() == format)
            return f;
    return nullptr;
}

const OutputFormat* FindOutputFormat(AudioFormat format)
{
    static const std::vector<const OutputFormat*> formats = [] {
        std::vector<const OutputFormat*> f = {&Mp3Output(), &WmaOutput()};
        for (const OutputFormat* o : LibavOutputs())
            f.push_back(o);
        return f;
    }();
    for (const OutputFormat* f : formats)
        if (f->Format() == format)
            return f;
    return nullptr;
}

// The :: picks the free HeaderSeconds, which the member of the same name would otherwise hide.
double OutputFormat::HeaderSeconds(const std::string& path) const { return ::HeaderSeconds(path); }
