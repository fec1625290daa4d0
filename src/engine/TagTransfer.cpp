// The tag step of the encoder thread: the source's tag texts go into the
// finished output file.

#include "engine/TagTransfer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include "engine/ConvJob.h"
#include "engine/ConversionTask.h"

// Used as the encoded-by text in the ID3v2, APE and ASF fillers below; the CR LF splits it into
// two lines.
const char* const kEncodedByText = "Wavorin\r\nhttps://wavorin.org";

namespace {

// Tag-kind bits of a list entry.
enum : uint8_t { kSrcId3v1 = 1, kSrcId3v2 = 2, kSrcApe = 4, kSrcAsf = 8 };

TagLib::String Wide(const std::string& utf8) { return TagLib::String(utf8, TagLib::String::UTF8); }

// ID3v1 holds single-byte text: Latin-1, with "?" for every character
// outside it (and for broken UTF-8).
TagLib::String Latin1(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        uint32_t cp = 0;
        // The lead byte sets how many continuation bytes follow (0 to 3) and the bits they add to:
        // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, one Latin-1 byte, while E2 82 AC gives 0x20AC and
        // so becomes "?".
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
            // A stray continuation byte (80 to BF) or a lead byte of F8 to FF each becomes one
            // "?", and the loop goes on with the next byte.
            out.push_back('?');
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (static_cast<unsigned char>(utf8[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
        }
        // A broken sequence gives one "?" up to where it broke.
        out.push_back(ok && cp <= 0xFF ? char(cp) : '?');
        // After a broken sequence, j points at the byte that broke it, so that byte is read again
        // as a new start: C3 followed by "A" gives "?A".
        i = j;
    }
    return TagLib::String(out, TagLib::String::Latin1);
}

// The leading-digits rule: white space, an optional sign, digits; no digits give 0.
unsigned int LeadingNumber(const std::string& text)
{
    // Examples: "7" gives 7, "-5" and "abc" give 0, and " 12x" gives 12.
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return v > 0 ? static_cast<unsigned int>(v) : 0u;
}

// One text frame: the first frame with the identifier gets the text, a new
// frame is added when there is none, and an empty text removes them all.
void SetTextFrame(TagLib::ID3v2::Tag& tag, const char* id, const TagLib::String& value)
{
    if (value.isEmpty()) {
        tag.removeFrames(id);
        return;
    }
    const TagLib::ID3v2::FrameListMap& frames = tag.frameListMap();
    const auto it = frames.find(id);
    // Only the first frame of this identifier is changed; any further frames with it stay as they
    // were.
    if (it != frames.end() && !it->second.isEmpty()) {
        it->second.front()->setText(value);
        return;
    }
    // The frame takes the frame factory's default text encoding. Once added, the tag deletes it,
    // so it must not be freed here.
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(
        id, TagLib::ID3v2::FrameFactory::instance()->defaultTextEncoding());
    tag.addFrame(frame); // the tag owns it
    frame->setText(value);
}

} // namespace

// Empty task fields are skipped, so a value already in the ID3v1 tag stays. The track text is cut
// at "/" first, so "3/12" gives track 3.
void FillId3v1(const CConversionTask& t, TagLib::ID3v1::Tag& tag)
{
    if (!t.m_artist.empty())
        tag.setArtist(Latin1(t.m_artist));
    if (!t.m_album.empty())
        tag.setAlbum(Latin1(t.m_album));
    if (!t.m_title.empty())
        tag.setTitle(Latin1(t.m_title));
    if (!t.m_genre.empty())
        tag.setGenre(Latin1(t.m_genre));
    if (!t.m_comment.empty())
        tag.setComment(Latin1(t.m_comment));
    if (!t.m_track.empty())
        tag.setTrack(LeadingNumber(t.m_track.substr(0, t.m_track.find('/'))));
    if (!t.m_date.empty())
        tag.setYear(LeadingNumber(t.m_date));
}

// Every field is set even when empty, and an empty text removes that frame from the tag.
void FillId3v2(const CConversionTask& t, TagLib::ID3v2::Tag& tag)
{
    SetTextFrame(tag, "TPE1", Wide(t.m_artist));
    SetTextFrame(tag, "TPE2", Wide(t.m_albumArtist));
    SetTextFrame(tag, "TALB", Wide(t.m_album));
    SetTextFrame(tag, "TRCK", Wide(t.m_track));
    SetTextFrame(tag, "TIT2", Wide(t.m_title));
    SetTextFrame(tag, "TCON", Wide(t.m_genre));
    SetTextFrame(tag, "TDRC", Wide(t.m_date));
    tag.setComment(Wide(t.m_comment));
    SetTextFrame(tag, "TENC", Wide(kEncodedByText));
}

// With replace set to true, each value takes the place of whatever the tag held under that key.
void FillApe(const CConversionTask& t, TagLib::APE::Tag& tag)
{
    tag.addValue("ARTIST", Wide(t.m_artist), true);
    tag.addValue("ALBUM ARTIST", Wide(t.m_albumArtist), true);
    tag.addValue("ALBUM", Wide(t.m_album), true);
    tag.addValue("TRACK", Wide(t.m_track), true);
    tag.addValue("TITLE", Wide(t.m_title), true);
    tag.addValue("GENRE", Wide(t.m_genre), true);
    tag.addValue("DATE", Wide(t.m_date), true);
    tag.addValue("COMMENT", Wide(t.m_comment), true);
    tag.addValue("Encoded By", Wide(kEncodedByText), true);
}

void FillAsf(const CConversionTask& t, TagLib::ASF::Tag& tag)
{
    // Attributes are appended, empty ones too.
    tag.setArtist(Wide(t.m_artist));
    tag.addAttribute("WM/AlbumArtist", TagLib::ASF::Attribute(Wide(t.m_albumArtist)));
    tag.addAttribute("WM/AlbumTitle", TagLib::ASF::Attribute(Wide(t.m_album)));
    tag.addAttribute("WM/TrackNumber", TagLib::ASF::Attribute(Wide(t.m_track)));
    tag.setTitle(Wide(t.m_title));
    tag.addAttribute("WM/Genre", TagLib::ASF::Attribute(Wide(t.m_genre)));
    tag.addAttribute("WM/Year", TagLib::ASF::Attribute(Wide(t.m_date)));
    tag.addAttribute("Description", TagLib::ASF::Attribute(Wide(t.m_comment)));
    tag.addAttribute("WM/EncodedBy", TagLib::ASF::Attribute(Wide(kEncodedByText)));
}

void CConversionTask::PostTagWriteFailure() const
{
    // The path is appended as it is, never used as a format.
    if (m_job)
        m_job->PostError("Fail to write tag!" + m_outputPath);
}

// The output gets a tag of each kind the source had, and a source with an ASF tag gets ID3v1 and
// ID3v2. For example, source bits 2 | 4 give ID3v2 and APE. The file is opened without reading
// audio properties.
bool CConversionTask::WriteMp3Tags()
{
    TagLib::MPEG::File file(m_outputPath.c_str(), false);

    m_outputTags = 0;
    if (m_sourceTags & kSrcId3v1)
        m_outputTags |= TagLib::MPEG::File::ID3v1;
    if (m_sourceTags & kSrcId3v2)
        m_outputTags |= TagLib::MPEG::File::ID3v2;
    if (m_sourceTags & kSrcApe)
        m_outputTags |= TagLib::MPEG::File::APE;
    if (m_sourceTags & kSrcAsf)
        m_outputTags |= TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2;

    int written = 0;
    if (m_outputTags & TagLib::MPEG::File::ID3v1) {
        // Passing true creates the tag when the file has none, so the pointer can be dereferenced.
        FillId3v1(*this, *file.ID3v1Tag(true));
        written |= TagLib::MPEG::File::ID3v1;
    }
    if (m_outputTags & TagLib::MPEG::File::ID3v2) {
        FillId3v2(*this, *file.ID3v2Tag(true));
        written |= TagLib::MPEG::File::ID3v2;
    }
    if (m_outputTags & TagLib::MPEG::File::APE) {
        FillApe(*this, *file.APETag(true));
        written |= TagLib::MPEG::File::APE;
    }

    // StripOthers removes every tag kind not in `written` from the file. With no source tag bits,
    // nothing is filled, and `written` is 0.
    if (!file.save(written, TagLib::File::StripOthers)) {
        PostTagWriteFailure();
        return false;
    }
    return true;
}

namespace {

// TagLib rewrites the ASF header without updating the file size recorded in
// its File Properties object; players that trust that field then misjudge
// the duration of short files. Put the real size back.
void RefreshAsfFileSize(const std::string& path)
{
    static const unsigned char kFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                          0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f)
        return;
    // Reads 8 bytes as a little-endian unsigned number.
    auto le64 = [](const unsigned char* p) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    };
    unsigned char head[30];
    // The first 30 bytes are the ASF header object. Its size at offset 16 bounds the walk, and its
    // child objects start at offset 30.
    if (std::fread(head, 1, sizeof head, f) == sizeof head && std::fseek(f, 0, SEEK_END) == 0) {
        const long fileSize = std::ftell(f);
        const uint64_t headerSize = le64(head + 16);
        uint64_t pos = 30;
        // Each child object starts with a 16-byte GUID and an 8-byte size. The walk ends when the
        // next 24 bytes would pass the header object or the file, or when a size below 24 would
        // fail to move `pos` forward.
        while (fileSize > 0 && pos + 24 <= headerSize && pos + 24 <= uint64_t(fileSize)) {
            unsigned char obj[48];
            if (std::fseek(f, long(pos), SEEK_SET) != 0 || std::fread(obj, 1, 24, f) != 24)
                break;
            const uint64_t objSize = le64(obj + 16);
            if (objSize < 24)
                break;
            // The object is picked by its GUID, compared byte for byte with the table above; the
            // walk stops after the first match.
            if (std::memcmp(obj, kFilePropertiesGuid, 16) == 0) {
                unsigned char size[8];
                for (int i = 0; i < 8; ++i)
                    size[i] = static_cast<unsigned char>(uint64_t(fileSize) >> (8 * i));
                // The size field lies 40 bytes into the object, after its 24-byte head and a
                // 16-byte field, and is written as 8 little-endian bytes of the current file
                // length.
                if (std::fseek(f, long(pos + 24 + 16), SEEK_SET) == 0)
                    std::fwrite(size, 1, sizeof size, f);
                break;
            }
            pos += objSize;
        }
    }
    std::fclose(f);
}

} // namespace

// TagLib may return no tag for a file it cannot parse. In that case nothing is filled, and isValid
// fails the step. The size in the header is refreshed only after a successful save.
bool CConversionTask::WriteWmaTags()
{
    TagLib::ASF::File file(m_outputPath.c_str(), false);
    if (TagLib::ASF::Tag* tag = file.tag())
        FillAsf(*this, *tag);
    if (!file.isValid() || !file.save()) {
        PostTagWriteFailure();
        return false;
    }
    RefreshAsfFileSize(m_outputPath);
    return true;
}
