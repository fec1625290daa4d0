/*
 * Turns a stored format code into an AudioFormat; codes 4 to 10 are cast directly because those
 * enum values equal their codes.
 */
#include "base/Types.h"

AudioFormat AudioFormatFromCode(long code)
{
    switch (code) {
    case 2:
        return AudioFormat::Mp3;
    case 3:
        return AudioFormat::Wma;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
        return AudioFormat(code);
    default:
        return AudioFormat::None;
    }
}
