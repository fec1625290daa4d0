#pragma once
// The small vocabulary every module shares.

#include <cstdint>

// Format codes, for a source's type and for the output format alike. The
// numbers are the ones stored in Config.ini and in list records.
enum class AudioFormat : uint8_t { None = 0, Mp3 = 2, Wma = 3 };

// The format a stored code names; None for any other number.
AudioFormat AudioFormatFromCode(long code);
inline int FormatCode(AudioFormat f) { return int(f); }

// Status of a log line; the progress window colours them blue, dark red, red.
enum class LogStatus : int { Info = 0, Warning = 1, Error = 2 };
