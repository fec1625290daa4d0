/*
 * Reads Vorbis comments from the bytes of a FLAC or Ogg file, keeping each value's raw bytes. Walk
 * follows the FLAC metadata block headers through a read callback to the first VORBIS_COMMENT
 * block and hands it to ParseBlock, which visits each comment through ForEachVorbisComment. The
 * same Walk serves bytes in memory and a file stream. Ogg files go through OggCommentHeader, which
 * lays the header out as a FLAC comment block so ParseBlock reads it too.
 */
#include "tags/FlacComments.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tags/ByteOverlay.h"
#include "tags/RawBytes.h"

namespace {

// One VORBIS_COMMENT block: vendor, count, then length-prefixed "NAME=value".
std::vector<std::pair<std::string, std::string>> ParseBlock(const std::string& block)
{
    // Oversized comments are dropped silently. A comment splits at its first '=', so "A=b=c" gives
    // ("A", "b=c"); one without '=' or with an empty name is dropped.
    std::vector<std::pair<std::string, std::string>> out;
    ForEachVorbisComment(block, 0, [&](size_t at, size_t length) {
        if (length > kMaxTextField)
            return;
        const std::string field = block.substr(at, length);
        const size_t eq = field.find('=');
        if (eq != std::string::npos && eq > 0)
            out.emplace_back(field.substr(0, eq), field.substr(eq + 1));
    });
    return out;
}

// Walks the metadata blocks after "fLaC"; `read(offset, size)` gives file bytes.
template <class Read>
std::vector<std::pair<std::string, std::string>> Walk(const Read& read)
{
    if (read(0, 4) != "fLaC")
        return {};
    for (uint64_t at = 4;;) {
        const std::string header = read(at, 4);
        if (header.size() < 4)
            return {};
        const auto* h = reinterpret_cast<const unsigned char*>(header.data());
        const bool last = h[0] & 0x80;
        const int type = h[0] & 0x7F;
        // A 24-bit big-endian length, so a block is never longer than 0xFFFFFF bytes.
        const size_t length = size_t(h[1]) << 16 | size_t(h[2]) << 8 | h[3]; // at most 16 MB
        if (type == 4) {
            const std::string block = read(at + 4, length);
            // A truncated comment block gives nothing rather than a partial list.
            return block.size() == length ? ParseBlock(block) : std::vector<std::pair<std::string, std::string>>{};
        }
        if (last)
            return {};
        // Skips the 4-byte header and the body: a block at 4 with length 34 puts the next header
        // at 42. A walk that reaches the last block or the end of the file without a comment block
        // gives nothing.
        at += 4 + length;
    }
}

} // namespace

std::vector<std::pair<std::string, std::string>> ParseFlacComments(const std::string& bytes)
{
    return Walk([&](uint64_t offset, size_t size) {
        // An offset past the end gives an empty string; substr clamps a size that runs past it.
        return offset >= bytes.size() ? std::string() : bytes.substr(size_t(offset), size);
    });
}

std::vector<std::pair<std::string, std::string>> ReadFlacComments(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return Walk([&](uint64_t offset, size_t size) {
        std::string data(size, '\0');
        // A short read sets eof and fail, which would make every later seek and read fail;
        // clearing first lets each call start fresh, and a short read keeps the gcount bytes it
        // got.
        in.clear();
        in.seekg(std::streamoff(offset));
        in.read(data.data(), std::streamsize(size));
        data.resize(in ? size : size_t(std::max<std::streamsize>(0, in.gcount())));
        return data;
    });
}

std::vector<std::pair<std::string, std::string>> ReadOggComments(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    std::string header;
    // Only regular files are read; anything else leaves the header empty, and ParseBlock then
    // finds no comments.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        header = OggCommentHeader(ReadFromFd(fd), uint64_t(st.st_size));
    ::close(fd);
    return ParseBlock(header);
}
