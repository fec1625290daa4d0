#pragma once
// Small shared vocabulary of the conversion core.

#include <chrono>
#include <cstdint>
#include <string>

// Format codes, for a source's type and for the output format alike.
enum : int { kFormatMp3 = 2, kFormatWma = 3 };

// Every decoded sample is ANDed with this before it enters a ring: the rings
// carry 16-bit audio in the top half of a 32-bit slot, and the low half must
// not leak decoder precision that the 16-bit encoders would not see.
constexpr uint32_t SampleMask = 0xFFFF0000u;

// Log line status: 0 information, 2 error (shown in red).
enum : int { kLogInfo = 0, kLogError = 2 };

// Millisecond tick count for polling and timing; wraps like a 32-bit counter.
inline uint32_t TickCount()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Whether anything (file, folder, ...) stands at `path`; whether it is a folder.
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);

// printf-style formatting into a std::string.
std::string StrFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
