/*
 * Writes durations and clock readings as text; FormatHmsCs splits off the hundredths and hands the
 * whole seconds to FormatHms, and the clock texts read local time through localtime_r.
 */
#include "base/TimeText.h"

#include <cstdio>

#include "base/Strings.h"

std::string FormatHms(long long seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Hours do not wrap at a day: 90061 seconds gives "25:01:01".
    return StrFormat("%02lld:%02lld:%02lld", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

std::string TimeOfDayText()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return StrFormat("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string LocalDateTimeText(std::time_t t)
{
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return {};
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return std::string(buf, n);
}

std::string FormatHmsCs(double seconds)
{
    // Adding 1e-6 keeps a product that lands a hair below a whole hundredth from truncating one
    // short; a length of zero or less gives 0.
    const long long hundredths = seconds > 0 ? (long long)(seconds * 100.0 + 1e-6) : 0;
    char cs[8];
    std::snprintf(cs, sizeof cs, ".%02lld", hundredths % 100);
    return FormatHms(hundredths / 100) + cs;
}
