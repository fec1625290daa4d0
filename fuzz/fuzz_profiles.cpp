// The WMA profile file as any text.
#include <sstream>

#include "FuzzSupport.h"
#include "engine/wma/WmaProfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        for (const WmaProfile& p : ParseWmaProfiles(in, "fuzz.prx"))
            if (p.number < 12 || p.number > 55 || p.description.empty())
                __builtin_trap(); // the parser let a bad profile through
    } catch (const CodecBoxError&) {
    }
    return 0;
}
