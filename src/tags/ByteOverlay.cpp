#include "tags/ByteOverlay.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <unistd.h>

#include "tags/RawBytes.h"

namespace {

uint8_t Byte(const std::string& s, size_t at) { return uint8_t(s[at]); }

// ----------------------------------------------------------------------------- FLAC

// Every VORBIS_COMMENT block header of a FLAC file turned into a PADDING one.
void HideFlacComments(const ReadAt& read, uint64_t size, ByteOverlay& o)
{
    for (uint64_t at = 4; at + 4 <= size;) {
        const std::string head = read(at, 4);
        if (head.size() < 4)
            break;
        if ((Byte(head, 0) & 0x7F) == 4)
            o.patches.push_back({at, std::string(1, char((Byte(head, 0) & 0x80) | 1))});
        if (Byte(head, 0) & 0x80)
            break;
        at += 4 + (uint64_t(Byte(head, 1)) << 16 | uint64_t(Byte(head, 2)) << 8 | Byte(head, 3));
    }
}

// ----------------------------------------------------------------------------- Ogg

// Ogg's CRC-32: polynomial 0x04C11DB7, not reflected, starting at 0.
uint32_t OggCrc(const std::string& page)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (const char c : page)
        crc = (crc << 8) ^ table[((crc >> 24) ^ uint8_t(c)) & 0xFF];
    return crc;
}

struct OggPage {
    uint64_t offset = 0;
    size_t length = 0; // header included
};

// The comment header of one Vorbis or Opus stream: the pieces of the file its
// bytes lie in and the pages that hold them.
struct CommentPacket {
    size_t skip = 0; // bytes before the vendor length: 7 for Vorbis, 8 for Opus
    std::vector<std::pair<uint64_t, size_t>> pieces;
    std::vector<OggPage> pages;
};

// The comment headers of the streams that begin the file. Later chained
// streams are left alone; the walk ends at the first page that is not one.
std::vector<CommentPacket> FindCommentPackets(const ReadAt& read, uint64_t size)
{
    struct Stream {
        uint32_t serial = 0;
        int packet = 0; // packets completed
        int index = -1; // in the result, when followed
    };
    std::vector<CommentPacket> out;
    std::vector<Stream> streams;
    constexpr int kMaxPages = 1 << 20;
    uint64_t at = 0;
    for (int n = 0; n < kMaxPages && at + 27 <= size; ++n) {
        const std::string head = read(at, 27);
        if (head.size() < 27 || head.compare(0, 4, "OggS") != 0 || head[4] != 0)
            break;
        const bool first = Byte(head, 5) & 0x02;
        const uint32_t serial = Le32(head, 14);
        const size_t segments = Byte(head, 26);
        const std::string table = read(at + 27, segments);
        if (table.size() < segments)
            break;
        size_t bodyLength = 0;
        for (const char c : table)
            bodyLength += uint8_t(c);
        const uint64_t body = at + 27 + segments;
        if (body + bodyLength > size)
            break;
        auto s = std::find_if(streams.begin(), streams.end(), [&](const Stream& x) { return x.serial == serial; });
        if (s == streams.end() && first) {
            Stream fresh;
            fresh.serial = serial;
            const std::string magic = read(body, 8);
            if (magic.compare(0, 7, "\x01vorbis") == 0 || magic == "OpusHead") {
                fresh.index = int(out.size());
                out.push_back({magic == "OpusHead" ? 8u : 7u, {}, {}});
            }
            streams.push_back(fresh);
            s = streams.end() - 1;
        }
        if (s != streams.end() && s->index >= 0 && s->packet < 2) {
            CommentPacket& c = out[size_t(s->index)];
            uint64_t pos = body;
            for (size_t i = 0; i < segments && s->packet < 2; ++i) {
                const size_t length = Byte(table, i);
                if (s->packet == 1 && length > 0) {
                    if (!c.pieces.empty() && c.pieces.back().first + c.pieces.back().second == pos)
                        c.pieces.back().second += length;
                    else
                        c.pieces.emplace_back(pos, length);
                    if (c.pages.empty() || c.pages.back().offset != at)
                        c.pages.push_back({at, size_t(body + bodyLength - at)});
                }
                pos += length;
                if (length < 255)
                    ++s->packet;
            }
        }
        at = body + bodyLength;
        const bool done = std::all_of(streams.begin(), streams.end(),
                                      [](const Stream& x) { return x.index < 0 || x.packet >= 2; });
        if (!first && done)
            break;
    }
    // A header cut by the end of the file or a bad page is left as it is.
    std::vector<CommentPacket> whole;
    for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i].index >= 0 && streams[i].packet >= 2)
            whole.push_back(std::move(out[size_t(streams[i].index)]));
    return whole;
}

// A comment header's bytes, with the way back to where each lies in the file.
class PacketBytes {
public:
    PacketBytes(const CommentPacket& c, const ReadAt& read)
    {
        for (const auto& [offset, length] : c.pieces) {
            m_starts.push_back(m_bytes.size());
            m_bytes += read(offset, length);
            if (m_bytes.size() != m_starts.back() + length) {
                m_bytes.clear(); // the file changed under us: leave it alone
                return;
            }
        }
        m_pieces = c.pieces;
    }
    const std::string& Bytes() const { return m_bytes; }
    std::string TakeBytes() { return std::move(m_bytes); }
    uint64_t FileOffset(size_t i) const
    {
        const size_t piece = size_t(std::upper_bound(m_starts.begin(), m_starts.end(), i) - m_starts.begin()) - 1;
        return m_pieces[piece].first + (i - m_starts[piece]);
    }

private:
    std::string m_bytes;
    std::vector<size_t> m_starts;
    std::vector<std::pair<uint64_t, size_t>> m_pieces;
};

// Lays `edits` (packet index to new byte) over the pages that hold them, each
// page with its checksum made again so that readers take it.
void AddEdits(ByteOverlay& o, const CommentPacket& c, const PacketBytes& p, const std::map<size_t, char>& edits,
              const ReadAt& read)
{
    std::map<uint64_t, char> byFile;
    for (const auto& [i, b] : edits)
        byFile[p.FileOffset(i)] = b;
    for (const OggPage& page : c.pages) {
        const auto first = byFile.lower_bound(page.offset);
        const auto last = byFile.lower_bound(page.offset + page.length);
        if (first == last)
            continue;
        std::string bytes = read(page.offset, page.length);
        if (bytes.size() != page.length)
            continue;
        for (auto it = first; it != last; ++it) {
            bytes[size_t(it->first - page.offset)] = it->second;
            o.patches.push_back({it->first, std::string(1, it->second)});
        }
        std::memset(bytes.data() + 22, 0, 4);
        const uint32_t crc = OggCrc(bytes);
        o.patches.push_back({page.offset + 22, {char(crc), char(crc >> 8), char(crc >> 16), char(crc >> 24)}});
    }
}

void HideOggComments(const ReadAt& read, uint64_t size, ByteOverlay& o)
{
    for (const CommentPacket& c : FindCommentPackets(read, size)) {
        const PacketBytes p(c, read);
        const size_t count = VorbisCountAt(p.Bytes(), c.skip);
        if (count == std::string::npos)
            continue;
        AddEdits(o, c, p, {{count, 0}, {count + 1, 0}, {count + 2, 0}, {count + 3, 0}}, read);
    }
}

bool StartsWithNoCase(const std::string& s, size_t at, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i)
        if (at + i >= s.size() || std::toupper(uint8_t(s[at + i])) != prefix[i])
            return false;
    return true;
}

// A field name as the warning gives it: up to its "=", at most 64 bytes.
std::string FieldName(const std::string& s, size_t at, size_t length)
{
    const size_t end = std::min({s.find('=', at), at + length, at + 64});
    return s.substr(at, end - at);
}

// Oversized comments get "=" for their first byte: a comment without a name,
// which readers discard without decoding it.
void LeaveOutOggFields(const ReadAt& read, uint64_t size, ByteOverlay& o)
{
    for (const CommentPacket& c : FindCommentPackets(read, size)) {
        const PacketBytes p(c, read);
        const std::string& bytes = p.Bytes();
        std::map<size_t, char> edits;
        ForEachVorbisComment(bytes, c.skip, [&](size_t at, size_t length) {
            const bool picture = StartsWithNoCase(bytes, at, "METADATA_BLOCK_PICTURE=");
            // A picture travels as base64: four bytes for three.
            const size_t limit = picture ? kMaxPicture / 3 * 4 + 64 : kMaxTextField;
            if (length > limit && bytes[at] != '=') {
                edits[at] = '=';
                o.leftOut.push_back(FieldName(bytes, at, length));
            }
        });
        AddEdits(o, c, p, edits, read);
    }
}

// ----------------------------------------------------------------------------- ASF

uint64_t Le64(const std::string& s, size_t at) { return uint64_t(Le32(s, at)) | uint64_t(Le32(s, at + 4)) << 32; }

const std::string kAsfHeader("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const std::string kAsfHeaderExtension("\x5F\xBF\x03\xB5\xA9\x2E\x11\xCF\x8E\xE3\x00\xC0\x0C\x20\x53\x65", 16);
const std::string kAsfPadding("\x74\xD4\x06\x18\xDF\xCA\x09\x45\xA4\xBA\x9A\xAB\xCB\x96\xAA\xE8", 16);
// Extended Content Description, Metadata and Metadata Library: the objects
// that hold the attributes.
const std::string kAsfAttributeObjects[] = {
    std::string("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16),
    std::string("\xEA\xCB\xF8\xC5\xAF\x5B\x77\x48\x84\x67\xAA\x8C\x44\xFA\x4C\xCA", 16),
    std::string("\x94\x1C\x23\x44\x98\x94\xD1\x49\xA1\x41\x1D\x13\x4E\x45\x70\x54", 16)};

// The attribute objects in [at, end), those inside the header extension too,
// shown as padding, which readers step over by its size.
void HideAsfObjects(const ReadAt& read, uint64_t at, uint64_t end, int depth, ByteOverlay& o)
{
    while (at + 24 <= end) {
        const std::string head = read(at, 24);
        if (head.size() < 24)
            return;
        const uint64_t length = Le64(head, 16);
        if (length < 24 || length > end - at)
            return;
        const std::string guid = head.substr(0, 16);
        if (std::find(std::begin(kAsfAttributeObjects), std::end(kAsfAttributeObjects), guid) !=
            std::end(kAsfAttributeObjects))
            o.patches.push_back({at, kAsfPadding});
        else if (guid == kAsfHeaderExtension && depth == 0 && length >= 46)
            HideAsfObjects(read, at + 46, at + length, depth + 1, o);
        at += length;
    }
}

void HideAsfAttributes(const ReadAt& read, uint64_t size, ByteOverlay& o)
{
    const std::string head = read(0, 30);
    if (head.size() < 30 || head.compare(0, 16, kAsfHeader) != 0)
        return;
    HideAsfObjects(read, 30, std::min(size, Le64(head, 16)), 0, o);
}

// ----------------------------------------------------------------------------- ID3v2

bool IsFrameId(const std::string& s, size_t at)
{
    if (at + 4 > s.size())
        return false;
    return std::all_of(s.begin() + long(at), s.begin() + long(at) + 4,
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// An ID3v2.4 frame size as TagLib reads it: syncsafe, else a plain integer
// where the syncsafe reading leads nowhere and the plain one to a frame.
uint64_t FrameSize4(const ReadAt& read, uint64_t at, uint64_t tagEnd, const std::string& header)
{
    uint64_t size = 0;
    for (size_t i = 4; i < 8; ++i) {
        if (Byte(header, i) & 0x80)
            return Be32(header, 4);
        size = size << 7 | (Byte(header, i) & 0x7F);
    }
    auto idAfter = [&](uint64_t length) {
        return at + 10 + length + 4 <= tagEnd && IsFrameId(read(at + 10 + length, 4), 0);
    };
    if (size > 127 && !idAfter(size) && idAfter(Be32(header, 4)))
        return Be32(header, 4);
    return size;
}

// Oversized frames of an ID3v2.3 or 2.4 tag at the start of the file are
// shown with the ID TagLib keeps as an unknown frame.
void LeaveOutId3v2Frames(const ReadAt& read, uint64_t size, ByteOverlay& o)
{
    const std::string h = read(0, 10);
    if (h.size() < 10 || h.compare(0, 3, "ID3") != 0)
        return;
    const int major = Byte(h, 3);
    const uint8_t flags = Byte(h, 5);
    // An extended header, or a tag unsynchronised as a whole, moves the
    // frames from where they lie in the file; such rare tags are read as they are.
    if ((major != 3 && major != 4) || (flags & 0x40) || (major == 3 && (flags & 0x80)))
        return;
    uint64_t tagSize = 0;
    for (size_t i = 6; i < 10; ++i)
        tagSize = tagSize << 7 | (Byte(h, i) & 0x7F);
    const uint64_t tagEnd = std::min<uint64_t>(10 + tagSize, size);
    for (uint64_t at = 10; at + 10 <= tagEnd;) {
        const std::string f = read(at, 10);
        if (f.size() < 10 || !IsFrameId(f, 0))
            break; // padding, or the end of what TagLib reads
        const uint64_t length = major == 4 ? FrameSize4(read, at, tagEnd, f) : Be32(f, 4);
        if (length == 0)
            break;
        const std::string id = f.substr(0, 4);
        const bool text = id[0] == 'T' || id[0] == 'W' || id == "COMM" || id == "USLT";
        if (length > (text ? kMaxTextField : kMaxPicture)) {
            o.patches.push_back({at, kLeftOutFrameId});
            o.leftOut.push_back(id);
        }
        at += 10 + length;
    }
}

void Sort(ByteOverlay& o)
{
    std::sort(o.patches.begin(), o.patches.end(),
              [](const ByteOverlay::Patch& a, const ByteOverlay::Patch& b) { return a.offset < b.offset; });
}

} // namespace

void ByteOverlay::Apply(uint64_t offset, unsigned char* buf, size_t n) const
{
    auto it = std::upper_bound(patches.begin(), patches.end(), offset,
                               [](uint64_t at, const Patch& p) { return at < p.offset; });
    if (it != patches.begin())
        --it;
    for (; it != patches.end() && it->offset < offset + n; ++it) {
        const uint64_t from = std::max(offset, it->offset);
        const uint64_t to = std::min(offset + n, it->offset + it->bytes.size());
        for (uint64_t at = from; at < to; ++at)
            buf[at - offset] = uint8_t(it->bytes[size_t(at - it->offset)]);
    }
}

ByteOverlay HideCommentsFromDecoder(const ReadAt& read, uint64_t size)
{
    ByteOverlay o;
    const std::string magic = read(0, 4);
    if (magic == "fLaC")
        HideFlacComments(read, size, o);
    else if (magic == "OggS")
        HideOggComments(read, size, o);
    else
        HideAsfAttributes(read, size, o);
    Sort(o);
    return o;
}

ByteOverlay LeaveOutOversizedFields(const ReadAt& read, uint64_t size)
{
    ByteOverlay o;
    const std::string magic = read(0, 4);
    if (magic == "OggS")
        LeaveOutOggFields(read, size, o);
    else if (magic.compare(0, 3, "ID3") == 0)
        LeaveOutId3v2Frames(read, size, o);
    Sort(o);
    return o;
}

std::string OggCommentHeader(const ReadAt& read, uint64_t size)
{
    if (read(0, 4) != "OggS")
        return {};
    const std::vector<CommentPacket> packets = FindCommentPackets(read, size);
    if (packets.empty())
        return {};
    std::string bytes = PacketBytes(packets.front(), read).TakeBytes();
    bytes.erase(0, std::min(bytes.size(), packets.front().skip)); // in place: the header may be large
    return bytes;
}

ReadAt ReadFromFd(int fd)
{
    return [fd](uint64_t offset, size_t size) {
        std::string out(size, '\0');
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::pread(fd, out.data() + got, size - got, off_t(offset + got));
            if (n <= 0)
                break;
            got += size_t(n);
        }
        out.resize(got);
        return out;
    };
}
