// Reading a file into a list row, as the list and the console do: any bytes,
// named as an MP3 or a WMA file (the first byte chooses).
#include "FuzzSupport.h"
#include "engine/wma/CodecBox.h"
#include "filelist/FileEntryReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CodecBox wma;
    static QuietPlatform platform;
    static ProbeContext ctx(wma, platform);
    if (size == 0)
        return 0;
    const std::string path = ScratchFolder() + (data[0] & 1 ? "/entry.wma" : "/entry.mp3");
    WriteBytes(path, data + 1, size - 1);
    FileTotals totals;
    const FileRow row = ReadFileEntry(ctx, path, totals);
    return row.cells[kColName].empty() ? 1 : 0;
}
