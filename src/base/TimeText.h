#pragma once
// Clock readings and the ways times are written.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

// Millisecond tick count for polling and timing; wraps like a 32-bit counter.
inline uint32_t TickCount()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// "hh:mm:ss" of a number of seconds; hours take as many digits as they
// need, negative values count as 0.
std::string FormatHms(long long seconds);

// "hh:mm:ss.cc" of a length in seconds, to the hundredth (truncated).
std::string FormatHmsCs(double seconds);

// The local time of day as "hh:mm:ss".
std::string TimeOfDayText();

// A local date and time as "yyyy/mm/dd hh:mm:ss"; "" when it cannot be told.
std::string LocalDateTimeText(std::time_t t);
