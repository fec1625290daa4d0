/*
 * Reads integers and decimals out of stored settings, tags and typed input, each with its own
 * tolerance, and writes decimals with a point whatever the locale.
 */
#include "base/Numbers.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>

long long ParseLeadingInt(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    uint32_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v * 10u + uint32_t(text[i] - '0');
    // "4294967297" wraps to 1. "-5" gives 0u-5, which is -5 as int32. "2147483648" gives
    // -2147483648.
    return int32_t(negative ? 0u - v : v);
}

long LeadingDecimal(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

bool ParseWholeNumber(const std::string& text, long long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // errno is cleared first so an overflow shows as ERANGE. end must reach the terminator, so "12
    // " fails, while strtoll itself accepts leading white space.
    if (errno != 0 || !end || *end != '\0')
        return false;
    value = v;
    return true;
}

std::optional<double> LeadingReal(const std::string& text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p < end && *p == '+')
        ++p;
    double value = 0;
    // from_chars takes neither white space nor "+", hence the skips. The fixed format reads no
    // exponent, so "1e3" gives 1.
    const auto [next, ec] = std::from_chars(p, end, value, std::chars_format::fixed);
    if (ec != std::errc() || next == p)
        return std::nullopt;
    return value;
}

std::string FixedText(double value, int decimals)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A value needing more than 64 characters gives "". FixedText(1.5, 2) gives "1.50".
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}
