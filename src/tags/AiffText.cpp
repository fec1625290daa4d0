#include "tags/AiffText.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "base/Strings.h"

namespace {

uint32_t BigEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Chunk text is plain bytes: UTF-8 when it is valid UTF-8, Latin-1 otherwise;
// trailing NULs and spaces of fixed-width writers go.
std::string ChunkText(std::string text)
{
    while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
        text.pop_back();
    if (const size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    return IsValidUtf8(text) ? text : Latin1ToUtf8(text);
}

// Reads a chunk walk: `at` is where the chunk headers start, `end` where the
// FORM ends. `read(offset, size)` gives bytes of the file.
template <class Read>
AiffText Walk(uint64_t end, const Read& read)
{
    AiffText out;
    const std::string form = read(0, 12);
    if (form.size() < 12 || form.compare(0, 4, "FORM") != 0 ||
        (form.compare(8, 4, "AIFF") != 0 && form.compare(8, 4, "AIFC") != 0))
        return out;
    end = std::min<uint64_t>(end, uint64_t(BigEndian32(reinterpret_cast<const unsigned char*>(form.data()) + 4)) + 8);
    for (uint64_t at = 12; at + 8 <= end;) {
        const std::string header = read(at, 8);
        if (header.size() < 8)
            break;
        const std::string id = header.substr(0, 4);
        const uint64_t size = BigEndian32(reinterpret_cast<const unsigned char*>(header.data()) + 4);
        const uint64_t body = at + 8;
        if (size > end - body)
            break; // a chunk that runs past the file: the walk ends there
        if (id == "COMT") {
            // Comments with time stamps (sox writes its comment here): a count,
            // then per comment a time stamp, a marker id, a length and the text.
            const std::string c = read(body, size_t(std::min<uint64_t>(size, kAiffTextMax)));
            const auto* u = reinterpret_cast<const unsigned char*>(c.data());
            const size_t count = c.size() >= 2 ? size_t(u[0]) << 8 | u[1] : 0;
            for (size_t i = 0, pos = 2; i < count && pos + 8 <= c.size(); ++i) {
                const size_t length = size_t(u[pos + 6]) << 8 | u[pos + 7];
                if (pos + 8 + length > c.size())
                    break;
                if (std::string text = ChunkText(c.substr(pos + 8, length)); !text.empty())
                    out.annotations.push_back(std::move(text));
                pos += 8 + length + (length & 1);
            }
        } else if (id == "NAME" || id == "AUTH" || id == "(c) " || id == "ANNO") {
            const std::string text = ChunkText(read(body, size_t(std::min<uint64_t>(size, kAiffTextMax))));
            if (!text.empty()) {
                if (id == "NAME")
                    out.name = text;
                else if (id == "AUTH")
                    out.author = text;
                else if (id == "(c) ")
                    out.copyright = text;
                else
                    out.annotations.push_back(text);
            }
        }
        at = body + size + (size & 1); // chunks are padded to even sizes
    }
    return out;
}

} // namespace

AiffText ParseAiffText(const std::string& bytes)
{
    return Walk(bytes.size(), [&](uint64_t offset, size_t size) {
        return offset >= bytes.size() ? std::string() : bytes.substr(size_t(offset), size);
    });
}

AiffText ReadAiffText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length <= 0)
        return {};
    return Walk(uint64_t(length), [&](uint64_t offset, size_t size) {
        std::string data(size, '\0');
        in.clear();
        in.seekg(std::streamoff(offset));
        in.read(data.data(), std::streamsize(size));
        data.resize(size_t(in.gcount()));
        return data;
    });
}
