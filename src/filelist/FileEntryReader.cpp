/*
 * Builds one file-list row from a file found on disk. FillFileEntry counts the file in the totals,
 * stores its path, size and date, and takes the source type from the upper-case extension through
 * ExtensionTypes. It then calls ReadFileDetails, which checks that the path opens as a regular
 * file, asks the type's SourceFormat for stream values and tags, and marks the row unreadable when
 * channels, rate or sample count is zero. The bitrate is read last, only for a file that opened.
 * UnreadableReason repeats the open check to explain an unreadable row.
 */
#include "filelist/FileEntryReader.h"

#include <cmath>
#include <sys/stat.h>

#include "base/Files.h"
#include "base/Numbers.h"
#include "base/Strings.h"
#include "base/TimeText.h"
#include "engine/Formats.h"
#include "filelist/FileListModel.h"
#include "filelist/FolderScan.h"
#include "tags/TagReader.h"

namespace {

// Keeps the -infinity default when the tag gives no gain or a non-finite one, so such a row sorts
// below every real gain.
void SetGain(const std::optional<double>& gain, double& value)
{
    if (gain && std::isfinite(*gain))
        value = *gain;
}

} // namespace

const std::map<std::string, AudioFormat>& ExtensionTypes()
{
    // Built once, on the first call, from every source format's extensions. emplace keeps the
    // first format listed when two formats share an extension.
    static const std::map<std::string, AudioFormat> table = [] {
        std::map<std::string, AudioFormat> t;
        for (const SourceFormat* f : SourceFormats())
            for (const std::string& e : f->Extensions())
                t.emplace(e, f->Format());
        return t;
    }();
    return table;
}

FileSearchEntry StatSearchEntry(const std::string& path)
{
    FileSearchEntry f;
    f.path = path;
    // When stat fails, the entry keeps size 0 and lastWrite 0, and the row is still made.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        f.size = uint64_t(st.st_size);
        f.lastWrite = st.st_mtime;
    }
    return f;
}

void ParseTrackText(const std::string& text, AudioFileInfo& info)
{
    info.tags.track = text;
    const size_t slash = text.find('/');
    // With a slash, both halves are parsed: "3/12" gives number 3 and total 12. The uint8_t casts
    // keep the low 8 bits, so a number of 300 is stored as 44.
    if (!text.empty() && slash != std::string::npos) {
        info.trackTotal = uint8_t(LeadingDecimal(text.substr(slash + 1)));
        info.trackNumber = uint8_t(LeadingDecimal(text.substr(0, slash)));
    } else {
        info.trackNumber = uint8_t(LeadingDecimal(text));
    }
}

void ApplyTagFields(const TagFields& fields, FileRow& row)
{
    row.info.tags = fields;
    // Reset first, because a track text without a slash never writes trackTotal, and an empty text
    // parses nothing.
    row.info.trackNumber = 0;
    row.info.trackTotal = 0;
    if (!fields.track.empty())
        ParseTrackText(fields.track, row.info);
}

void SetStreamCells(FileRow& row)
{
    const AudioFileInfo& info = row.info;
    const SourceFormat* format = FindSourceFormat(info.type);
    if (info.sampleRate != 0 && (!format || format->RateCellFromStream()))
        row.shownRate = info.sampleRate;
}

bool ReadFileDetails(ProbeContext& ctx, const std::string& path, FileRow& row, FileTotals& totals)
{
    AudioFileInfo& info = row.info;
    // Drops the label and tag texts of any earlier read, so a re-read row does not keep stale
    // cells.
    row.tagLabel = nullptr;
    info.tags = {};

    // Only a regular file is ever handed to a reader: a FIFO would block it.
    const bool opens = ReadableFileProblem(path).empty();
    if (!opens) {
        info.unreadable = 1;
    } else {
        // A type with no source format, such as AudioFormat::None for an unknown extension, reads
        // nothing; a fresh row's zero stream values then mark it unreadable below.
        if (const SourceFormat* format = FindSourceFormat(info.type)) {
            const SourceDetails d = format->ReadDetails(ctx, path);
            if (d.streamOk) {
                info.channels = d.channels;
                info.sampleRate = d.sampleRate;
                info.totalSamples = d.totalSamples;
                info.duration = d.duration;
                // Only a stream that read successfully adds its duration to the list's total time.
                totals.totalSeconds += d.duration;
            } else {
                info.unreadable = 1;
            }
            // Tags are applied even when the stream failed, so an unreadable file can still fill
            // its tag cells.
            row.tagLabel = TagLabel(d.tags.label);
            info.tagKinds |= d.tags.kinds;
            ApplyTagFields(d.tags.fields, row);
            // A rate from the tag reader's properties fills the Frequency cell; SetStreamCells
            // replaces it for a readable row whose format takes the rate from the stream.
            if (d.tags.propertiesRate)
                row.shownRate = uint32_t(*d.tags.propertiesRate);
            SetGain(d.tags.trackGain, info.trackGain);
            SetGain(d.tags.albumGain, info.albumGain);
        }
        if (info.channels == 0 || info.sampleRate == 0 || info.totalSamples == 0)
            info.unreadable = 1;
    }

    // Returns whether the file opened, not whether it is readable, so FillFileEntry still reads
    // the bitrate of an unreadable file that opens.
    if (info.unreadable)
        return opens;
    SetStreamCells(row);
    return opens;
}

void FillFileEntry(ProbeContext& ctx, const FileSearchEntry& file, FileRow& row, FileTotals& totals)
{
    AudioFileInfo& info = row.info;
    totals.fileCount += 1;

    row.path = FolderOf(file.path) + NameOf(file.path);

    // Bytes to binary megabytes: 5242880 bytes gives 5.0.
    info.sizeMB = double(file.size) / 1048576.0;
    totals.totalMB += info.sizeMB;

    const auto type = ExtensionTypes().find(UpperExtension(NameOf(file.path)));
    info.type = type == ExtensionTypes().end() ? AudioFormat::None : type->second;
    row.lastWrite = file.lastWrite;

    const bool opens = ReadFileDetails(ctx, file.path, row, totals);

    // A zero from ReadBitrateKbps leaves the bitrate as it was, which is 0 on a fresh row.
    if (const int kbps = opens ? ReadBitrateKbps(file.path) : 0; kbps != 0)
        info.bitrate = kbps;
}

FileRow ReadFileEntry(ProbeContext& ctx, const std::string& path, FileTotals& totals)
{
    FileRow row;
    FillFileEntry(ctx, StatSearchEntry(path), row, totals);
    return row;
}

std::string UnreadableReason(const FileRow& row)
{
    // The file is checked again now, so the reason reflects its current state on disk rather than
    // the state at reading time.
    const std::string problem = ReadableFileProblem(row.FilePath());
    if (!problem.empty())
        return problem;
    if (const SourceFormat* format = FindSourceFormat(row.info.type))
        return StrFormat("not a readable %s file", format->TypeName());
    return "not an audio file of a type this program reads";
}
