// Reading a file into a list row, as the list and the console do, and its
// tags as a conversion carries them: any bytes, named as a file of one of the
// source types (the first byte chooses).
#include "FuzzSupport.h"
#include "engine/wma/CodecBox.h"
#include "filelist/FileEntryReader.h"
#include "tags/TagBundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietPlatform platform;
    static ProbeContext ctx(platform);
    if (size == 0)
        return 0;
    const std::string path = ScratchFolder() + "/entry." + SourceExtension(data[0]);
    WriteBytes(path, data + 1, size - 1);
    FileTotals totals;
    const FileRow row = ReadFileEntry(ctx, path, totals);
    const TagBundle all = ReadTagBundle(path);
    return row.Name().empty() || all.fields.size() > size ? 1 : 0;
}
