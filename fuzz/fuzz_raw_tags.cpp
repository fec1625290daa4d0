// The program's own readers of tag bytes TagLib does not give: AIFF text
// chunks, the raw Vorbis comments of a FLAC file, and the overlays that hide
// comments and oversized fields, on any bytes.
#include "FuzzSupport.h"
#include "tags/AiffText.h"
#include "tags/ByteOverlay.h"
#include "tags/FlacComments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)ParseAiffText(bytes).Empty();
    (void)ParseFlacComments(bytes).size();
    const ReadAt read = [&](uint64_t offset, size_t n) {
        return offset >= bytes.size() ? std::string() : bytes.substr(size_t(offset), n);
    };
    (void)ParseFlacComments(OggCommentHeader(read, size)).size();
    for (const ByteOverlay& o : {HideCommentsFromDecoder(read, size), LeaveOutOversizedFields(read, size)})
        for (const ByteOverlay::Patch& p : o.patches)
            if (p.offset + p.bytes.size() > size)
                __builtin_trap(); // a patch outside the file
    return 0;
}
