#include "base/Types.h"

AudioFormat AudioFormatFromCode(long code)
{
    switch (code) {
    case 2:
        return AudioFormat::Mp3;
    case 3:
        return AudioFormat::Wma;
    default:
        return AudioFormat::None;
    }
}
