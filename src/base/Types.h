#pragma once
// The small vocabulary every module shares.

#include <cstdint>

// Format codes, for a source's type and for the output format alike. The
// numbers are the ones stored in Config.ini and in list records. M4A as an
// output is AAC; ALAC (10) is an output only, whose files are M4A.
enum class AudioFormat : uint8_t { None = 0, Mp3 = 2, Wma = 3, Flac = 4, Ogg = 5, Opus = 6, M4a = 7, Wav = 8, Aiff = 9, Alac = 10 };

// The format a stored code names; None for any other number.
AudioFormat AudioFormatFromCode(long code);
inline int FormatCode(AudioFormat f) { return int(f); }
// A source type's bit in the stored scan filter (MP3 2, WMA 4, FLAC 8, ...).
inline uint32_t FilterBit(AudioFormat f) { return f == AudioFormat::None ? 0u : 1u << (int(f) - 1); }

// Status of a log line; the progress window colours them blue, dark red, red.
enum class LogStatus : int { Info = 0, Warning = 1, Error = 2 };
