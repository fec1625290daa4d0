// The AIFF text chunk walk on any bytes.
#include "FuzzSupport.h"
#include "tags/AiffText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const AiffText text = ParseAiffText(std::string(reinterpret_cast<const char*>(data), size));
    (void)text.Empty();
    return 0;
}
