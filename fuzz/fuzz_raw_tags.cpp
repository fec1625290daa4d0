// The program's own readers of tag bytes TagLib does not give: AIFF text
// chunks and the raw Vorbis comments of a FLAC file, on any bytes.
#include "FuzzSupport.h"
#include "tags/AiffText.h"
#include "tags/FlacComments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)ParseAiffText(bytes).Empty();
    (void)ParseFlacComments(bytes).size();
    return 0;
}
