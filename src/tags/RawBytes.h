#pragma once
// Numbers and Vorbis comment lists read out of untrusted bytes, never past
// their end: the readers of FLAC comment blocks and Ogg comment headers
// share them.

#include <cstddef>
#include <cstdint>
#include <string>

// `at + 4` must be within `s`.
inline uint32_t Le32(const std::string& s, size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t Be32(const std::string& s, size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Where the comment count of a Vorbis comment list starting at `start` (vendor
// length, vendor, count, then length-prefixed "NAME=value") lies; npos when
// the vendor runs past the end.
inline size_t VorbisCountAt(const std::string& s, size_t start)
{
    if (start > s.size() || s.size() - start < 8)
        return std::string::npos;
    const uint64_t at = uint64_t(start) + 4 + Le32(s, start);
    return at + 4 <= s.size() ? size_t(at) : std::string::npos;
}

// Calls visit(at, length) for each comment of the list starting at `start`,
// `at` being where the comment's bytes begin; a count or a length that runs
// past the end ends the walk.
template <class Visit>
void ForEachVorbisComment(const std::string& s, size_t start, const Visit& visit)
{
    const size_t countAt = VorbisCountAt(s, start);
    if (countAt == std::string::npos)
        return;
    const uint32_t count = Le32(s, countAt);
    size_t at = countAt + 4;
    for (uint32_t i = 0; i < count && s.size() - at >= 4; ++i) {
        const size_t length = Le32(s, at);
        at += 4;
        if (length > s.size() - at)
            return;
        visit(at, length);
        at += length;
    }
}
