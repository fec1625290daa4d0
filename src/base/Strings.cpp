/*
 * Byte-level helpers for UTF-8 text: formatting, trimming, ASCII case, cutting at sequence
 * boundaries, Latin-1 conversion, validation and a stable hash. The UTF-8 routines share NextUtf8,
 * which decodes one sequence and moves the index past it or to where it broke, so every loop over
 * it advances.
 */
#include "base/Strings.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

std::string StrFormat(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // A va_list used by the sizing call cannot be read again, so the second call gets a copy.
    va_copy(ap2, ap);
    // A null buffer with size 0 only measures the output. A result of n <= 0, meaning empty output
    // or an error, returns "".
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0) {
        // The extra byte holds the terminator that vsnprintf always writes.
        std::vector<char> buf(size_t(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, ap2);
        out.assign(buf.data(), size_t(n));
    }
    va_end(ap2);
    return out;
}

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
} // namespace

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b]))
        ++b;
    while (e > b && IsSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

std::string UpperAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

std::string CutChars(const std::string& s, size_t max)
{
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Only lead bytes, those not of the form 10xxxxxx, count as characters, and the cut falls
        // before the lead of character max+1. For example, "aéb" with max 2 gives "aé".
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == max)
                return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

std::string CutBytes(const std::string& s, size_t max)
{
    if (s.size() <= max)
        return s;
    size_t end = max;
    // Back to the first byte of the sequence that would be cut.
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    return s.substr(0, end);
}

namespace {

// One UTF-8 sequence at s[i]: its code point and byte length; `i` moves past
// it, or, when it is broken, to where it broke (one byte for a bad lead).
// Overlong forms and surrogates are the caller's to judge.
bool NextUtf8(const std::string& s, size_t& i, uint32_t& cp, int& length)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = 0;
    if (c < 0x80) {
        cp = c;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        // A continuation byte or an invalid lead consumes exactly one byte.
        ++i;
        return false;
    }
    length = extra + 1;
    size_t j = i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
        if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) {
            // i stops at the offending byte, so the next call reads it as a fresh lead.
            i = j;
            return false;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
    }
    i = j;
    return true;
}

} // namespace

std::string Utf8ToLatin1(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = 0;
        int length = 0;
        // A broken sequence gives one "?" up to where it broke.
        const bool ok = NextUtf8(utf8, i, cp, length);
        // Code points up to 0xFF are the Latin-1 byte itself.
        out.push_back(ok && cp <= 0xFF ? char(cp) : '?');
    }
    return out;
}

std::string Latin1ToUtf8(const std::string& latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (const unsigned char c : latin1) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // Bytes from 0x80 up take two bytes, so 0xE9 becomes C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool IsValidUtf8(const std::string& text)
{
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000}; // below these a form is overlong
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        int length = 0;
        // kLeast is indexed by sequence length, so a two-byte form decoding below 0x80 counts as
        // overlong.
        if (!NextUtf8(text, i, cp, length) || (length > 1 && cp < kLeast[length]) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
    }
    return true;
}

// Only 1 takes the singular, so 0 gives "0 pictures".
std::string CountedText(int n, const char* one, const char* many) { return StrFormat("%d %s", n, n == 1 ? one : many); }

uint64_t Fnv1a64(const std::string& text, bool foldCase)
{
    uint64_t h = 14695981039346656037ull;
    for (const char c : text) {
        // Case is folded before mixing, so "ABC" and "abc" hash alike when foldCase is set.
        h ^= uint8_t(foldCase && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        h *= 1099511628211ull;
    }
    return h;
}
