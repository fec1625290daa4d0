// The program's own readers of tag bytes, on files built byte by byte: the
// AIFF text chunk walk, FLAC's raw Vorbis comments and the overlays that hide
// comments and oversized fields from FFmpeg and TagLib. What they read, and
// that lying sizes, odd lengths and counts stop them without reading past
// the file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "tags/AiffText.h"
#include "tags/ByteOverlay.h"
#include "tags/FlacComments.h"

namespace {

// Most significant byte first: 0x12345678 gives 12 34 56 78, as AIFF sizes are written.
std::string Be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A chunk as id, big-endian size field and body, plus one pad byte after an odd body; the size
// field is given apart from the body so a case can lie about it, and the pad is never counted in
// it.
std::string Chunk(const std::string& id, const std::string& body, uint32_t sizeField)
{
    std::string c = id + Be32(sizeField) + body;
    if (body.size() & 1)
        c += '\0';
    return c;
}
std::string Chunk(const std::string& id, const std::string& body) { return Chunk(id, body, uint32_t(body.size())); }

// The FORM size counts the four-byte form type plus every chunk.
std::string Form(const std::string& chunks, const char* type = "AIFF")
{
    return "FORM" + Be32(uint32_t(4 + chunks.size())) + type + chunks;
}

// Writes one comment whatever count says, so a count above 1 makes the chunk claim more comments
// than it holds; six zero bytes come before the 16-bit text length, and odd text is padded.
std::string Comt(const std::string& text, uint16_t count = 1)
{
    std::string body = {char(count >> 8), char(count)};
    body += std::string(4, '\0') + std::string(2, '\0') + char(text.size() >> 8) + char(text.size()) + text;
    if (text.size() & 1)
        body += '\0';
    return Chunk("COMT", body);
}

struct TextCase {
    const char* name;
    std::string bytes;
    std::string title, author, copyright, notes; // notes joined by "|"
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class AiffTextWalk : public ::testing::TestWithParam<TextCase> {};

TEST_P(AiffTextWalk, ReadsWhatIsThereAndNoMore)
{
    const TextCase& c = GetParam();
    // Annotations are joined with "|" to compare against the case's notes.
    const AiffText t = ParseAiffText(c.bytes);
    std::string notes;
    for (const std::string& n : t.annotations)
        notes += (notes.empty() ? "" : "|") + n;
    EXPECT_EQ(t.name, c.title);
    EXPECT_EQ(t.author, c.author);
    EXPECT_EQ(t.copyright, c.copyright);
    EXPECT_EQ(notes, c.notes);
}

// A non-text chunk of 18 zero bytes, so the walk must step over it to reach the text chunks.
const std::string kComm = Chunk("COMM", std::string(18, '\0'));

// The last cases cut the file 3 bytes into a chunk header (15 bytes after a 12-byte FORM header),
// start with a RIFF header, or are empty; each must read nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, AiffTextWalk,
    ::testing::Values(
        TextCase{"every_chunk",
                 Form(kComm + Chunk("NAME", "Title") + Chunk("AUTH", "Who") + Chunk("(c) ", "2024 Me") +
                      Chunk("ANNO", "one") + Comt("two")),
                 "Title", "Who", "2024 Me", "one|two"},
        // An odd length is padded; the next chunk is still found.
        TextCase{"odd_lengths_padded", Form(Chunk("NAME", "Odd") + Chunk("AUTH", "Next")), "Odd", "Next", "", ""},
        TextCase{"aifc_too", Form(Chunk("NAME", "C"), "AIFC"), "C", "", "", ""},
        TextCase{"latin1_becomes_utf8", Form(Chunk("NAME", "Bj\xF6rk")), "Bj\xC3\xB6rk", "", "", ""},
        TextCase{"trailing_nuls_go", Form(Chunk("NAME", std::string("T\0\0\0", 4))), "T", "", "", ""},
        // A size that runs past the file ends the walk; what came before stays.
        TextCase{"size_past_the_end", Form(Chunk("NAME", "Kept") + Chunk("AUTH", "x", 0xFFFFFFF0u)), "Kept", "", "",
                 ""},
        TextCase{"comt_count_lies", Form(Comt("only", 60000)), "", "", "", "only"},
        TextCase{"cut_in_a_header", Form(Chunk("NAME", "A")).substr(0, 15), "", "", "", ""},
        TextCase{"not_aiff", "RIFF" + Be32(16) + "WAVE" + Chunk("NAME", "No"), "", "", "", ""},
        TextCase{"empty", "", "", "", "", ""}),
    [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

// Least significant byte first, as Vorbis comment lengths and counts are written.
std::string Le32(uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// A FLAC file's start: "fLaC", STREAMINFO, then a VORBIS_COMMENT block.
std::string Flac(const std::string& comments, bool last = true)
{
    // STREAMINFO as 34 zero bytes; its header byte is type 0 without the last-block bit and a
    // 24-bit length of 34.
    const std::string info(34, '\0');
    std::string out = "fLaC" + std::string{char(0), char(0), char(0), char(34)} + info;
    const size_t n = comments.size();
    // The header byte carries type 4 in its low bits and 0x80 when this is the last block; the
    // 24-bit length follows, most significant byte first.
    out += std::string{char((last ? 0x80 : 0) | 4), char(n >> 16), char(n >> 8), char(n)} + comments;
    return out;
}

// The vendor string is always "abc" and the count is passed apart from the fields, so either
// length or count can be made to lie.
std::string Comments(const std::vector<std::string>& fields, uint32_t count, uint32_t vendorLength = 3)
{
    std::string c = Le32(vendorLength) + "abc" + Le32(count);
    for (const std::string& f : fields)
        c += Le32(uint32_t(f.size())) + f;
    return c;
}

struct CommentCase {
    const char* name;
    std::string bytes;
    std::string expected; // "NAME=value" joined by "|"
};
void PrintTo(const CommentCase& c, std::ostream* os) { *os << c.name; }

class FlacCommentWalk : public ::testing::TestWithParam<CommentCase> {};

TEST_P(FlacCommentWalk, ReadsWhatIsThereAndNoMore)
{
    std::string got;
    // Each name and value pair is joined as NAME=value with "|" between pairs.
    for (const auto& [name, value] : ParseFlacComments(GetParam().bytes))
        got += (got.empty() ? "" : "|") + name + "=" + value;
    EXPECT_EQ(got, GetParam().expected);
}

// Cutting at 50 bytes leaves 42 bytes of "fLaC" and STREAMINFO, the 4-byte block header and only 4
// bytes of the comment block, so nothing is read.
INSTANTIATE_TEST_SUITE_P(
    Table, FlacCommentWalk,
    ::testing::Values(
        // The bytes as they are: Latin-1 stays Latin-1 here.
        CommentCase{"fields_in_order", Flac(Comments({"TITLE=\xE9t\xE9", "ARTIST=A"}, 2)), "TITLE=\xE9t\xE9|ARTIST=A"},
        CommentCase{"count_lies", Flac(Comments({"TITLE=T"}, 4000000000u)), "TITLE=T"},
        CommentCase{"length_past_the_block",
                    Flac(Comments({"TITLE=T"}, 2) + Le32(0x7FFFFFFF) + "ARTIST=x"), "TITLE=T"},
        CommentCase{"vendor_length_lies", Flac(Comments({"TITLE=T"}, 1, 0xFFFFFFF0u)), ""},
        CommentCase{"field_without_equals", Flac(Comments({"NOEQUALS", "=empty name", "A=1"}, 3)), "A=1"},
        CommentCase{"block_cut_short", Flac(Comments({"TITLE=T"}, 1)).substr(0, 50), ""},
        CommentCase{"no_comment_block", std::string("fLaC") + char(0x80) + std::string(3, '\0'), ""},
        CommentCase{"not_flac", "OggS" + std::string(40, 'x'), ""}),
    [](const ::testing::TestParamInfo<CommentCase>& i) { return std::string(i.param.name); });

// ----------------------------------------------------------------------------- Overlays

ReadAt ReadBytes(const std::string& bytes)
{
    // Reads from the captured string, which must outlive the reader; an offset at or past the end
    // gives an empty string, and substr shortens a read that runs past the end.
    return [&bytes](uint64_t offset, size_t size) {
        return offset >= bytes.size() ? std::string() : bytes.substr(size_t(offset), size);
    };
}

std::string Overlaid(const std::string& bytes, const ByteOverlay& o)
{
    std::string out = bytes;
    // Patches are applied with the buffer starting at file offset 0, over the whole copy.
    o.Apply(0, reinterpret_cast<unsigned char*>(out.data()), out.size());
    return out;
}

std::string FileText(const std::string& path)
{
    const auto b = ReadFileBytes(path);
    return {b.begin(), b.end()};
}

// A real Ogg file whose comment header spans many pages: 300 small fields
// and one of 1.5 MB, made by ffmpeg and mutagen.
struct OggCase {
    const char* name;
    const char* codec;
};
void PrintTo(const OggCase& c, std::ostream* os) { *os << c.name; }

class OggOverlay : public ::testing::TestWithParam<OggCase> {
protected:
    void SetUp() override
    {
        int status = 0;
        // Needs ffmpeg and python3 with mutagen; a one-second sine is encoded with the case's
        // codec, and a non-zero status fails the setup.
        RunCommand(std::string("ffmpeg -nostdin -v error -f lavfi -i sine=duration=1 -c:a ") + GetParam().codec +
                       " -f ogg " + ShellQuote(src),
                   &status);
        ASSERT_EQ(status, 0);
        // 3 << 19 is 1572864 bytes, the 1.5 MB field; AFTER is written after it so a reader must
        // find fields past the oversized one.
        RunCommand("/usr/bin/python3 -c " +
                       ShellQuote("import sys, mutagen\nf = mutagen.File(sys.argv[1])\nf['TITLE'] = 'Title'\n"
                                  "for i in range(300):\n    f['FIELD%03d' % i] = 'value %d' % i\n"
                                  "f['COMMENT'] = 'x' * (3 << 19)\nf['AFTER'] = 'still here'\nf.save()\n") +
                       " " + ShellQuote(src),
                   &status);
        ASSERT_EQ(status, 0);
        bytes = FileText(src);
    }
    std::string Decoded(const std::string& path)
    {
        // Hashing the decoded samples lets two files' audio be compared without reading them here.
        return RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -f md5 - 2>&1");
    }
    TempDir dir;
    // dir is declared first so it exists when src is built from it; bytes is filled in SetUp.
    std::string src = dir.file("src.ogg"), bytes;
};

// FFmpeg is shown no comments, takes every page's checksum, and decodes the
// same samples.
TEST_P(OggOverlay, TheDecoderSeesNoCommentsAndTheSameAudio)
{
    const ByteOverlay o = HideCommentsFromDecoder(ReadBytes(bytes), bytes.size());
    ASSERT_FALSE(o.Empty());
    const std::string seen = dir.file("seen.ogg");
    WriteFileBytes(seen, Overlaid(bytes, o));
    // ffprobe's compact output with empty tag sections is just the two section names, so no
    // comment survives in stream or format.
    EXPECT_EQ(RunCommand("ffprobe -v error -show_entries format_tags:stream_tags -of compact " + ShellQuote(seen) +
                         " 2>&1"),
              "stream|\nformat|\n");
    EXPECT_EQ(Decoded(seen), Decoded(src));
}

// The tag reader is shown every field but the oversized one.
TEST_P(OggOverlay, TheTagReaderSeesAllButTheOversizedField)
{
    const ByteOverlay o = LeaveOutOversizedFields(ReadBytes(bytes), bytes.size());
    // Only the 1.5 MB COMMENT is over the limit; the 300 small fields and AFTER are kept.
    EXPECT_EQ(o.leftOut, std::vector<std::string>{"COMMENT"});
    const std::string seen = dir.file("seen.ogg");
    WriteFileBytes(seen, Overlaid(bytes, o));
    // The helper's "-" stands for a field the reader cannot see.
    EXPECT_EQ(MutagenValues(seen, "COMMENT"), "-");
    EXPECT_EQ(MutagenValues(seen, "TITLE"), "Title");
    EXPECT_EQ(MutagenValues(seen, "FIELD299"), "value 299");
    EXPECT_EQ(MutagenValues(seen, "AFTER"), "still here");
    EXPECT_EQ(Decoded(seen), Decoded(src));
}

INSTANTIATE_TEST_SUITE_P(Table, OggOverlay,
                         ::testing::Values(OggCase{"vorbis", "libvorbis"}, OggCase{"opus", "libopus"}),
                         [](const ::testing::TestParamInfo<OggCase>& i) { return std::string(i.param.name); });

// A WMA written by ffmpeg keeps its attributes (Extended Content Description)
// from FFmpeg, and its audio.
TEST(AsfOverlay, TheDecoderSeesNoAttributesAndTheSameAudio)
{
    TempDir dir;
    const std::string src = dir.file("src.wma"), seen = dir.file("seen.wma");
    int status = 0;
    // title goes into the content description and FIELD1 and FIELD2 into the attributes, as the
    // comment above the test says.
    RunCommand("ffmpeg -nostdin -v error -f lavfi -i sine=duration=1 -c:a wmav2 -metadata title=Kept "
               "-metadata FIELD1=one -metadata FIELD2=two " + ShellQuote(src),
               &status);
    ASSERT_EQ(status, 0);
    const std::string bytes = FileText(src);
    const ByteOverlay o = HideCommentsFromDecoder(ReadBytes(bytes), bytes.size());
    ASSERT_FALSE(o.Empty());
    WriteFileBytes(seen, Overlaid(bytes, o));
    const std::string probe = "ffprobe -v error -show_entries format_tags -of compact ";
    // The source itself shows FIELD1, so its absence below is the overlay's doing.
    EXPECT_NE(RunCommand(probe + ShellQuote(src)).find("FIELD1=one"), std::string::npos);
    const std::string tags = RunCommand(probe + ShellQuote(seen) + " 2>&1");
    EXPECT_EQ(tags.find("FIELD1"), std::string::npos) << tags;
    EXPECT_NE(tags.find("title=Kept"), std::string::npos) << tags; // the content description stays
    const auto md5 = [](const std::string& path) {
        return RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -f md5 - 2>&1");
    };
    EXPECT_EQ(md5(seen), md5(src));
}

// Seven bits per byte with the top bit clear: 200 is 1 × 128 + 72, giving 00 00 01 48.
std::string Syncsafe(uint32_t v)
{
    return {char(v >> 21 & 0x7F), char(v >> 14 & 0x7F), char(v >> 7 & 0x7F), char(v & 0x7F)};
}
std::string Id3(int major, const std::string& frames, uint8_t flags = 0)
{
    // "ID3", the major version, revision 0, the flags and the syncsafe size of all frames.
    return std::string("ID3") + char(major) + '\0' + char(flags) + Syncsafe(uint32_t(frames.size())) + frames;
}
std::string Frame(const std::string& id, size_t length, bool syncsafe)
{
    // Frame id, size as syncsafe or plain big-endian, two zero flag bytes, then length bytes of
    // 'x'.
    return id + (syncsafe ? Syncsafe(uint32_t(length)) : Be32(uint32_t(length))) + std::string(2, '\0') +
           std::string(length, 'x');
}

struct OverlayCase {
    const char* name;
    std::string bytes;
    std::string leftOut;   // joined by "|"
    size_t hiddenForDecoder; // patches
};
void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name; }

class OverlayWalk : public ::testing::TestWithParam<OverlayCase> {};

// What each overlay hides, and that no patch lies outside the file.
TEST_P(OverlayWalk, HidesWhatIsThereAndNoMore)
{
    const OverlayCase& c = GetParam();
    // Both overlays are built from the same bytes, and every patch of either must end within the
    // file.
    const ByteOverlay tags = LeaveOutOversizedFields(ReadBytes(c.bytes), c.bytes.size());
    const ByteOverlay decoder = HideCommentsFromDecoder(ReadBytes(c.bytes), c.bytes.size());
    std::string names;
    for (const std::string& n : tags.leftOut)
        names += (names.empty() ? "" : "|") + n;
    EXPECT_EQ(names, c.leftOut);
    EXPECT_EQ(decoder.patches.size(), c.hiddenForDecoder);
    for (const ByteOverlay* o : {&tags, &decoder})
        for (const auto& p : o->patches)
            EXPECT_LE(p.offset + p.bytes.size(), c.bytes.size());
}

// One byte over kMaxTextField, just enough to be left out.
const size_t kBig = kMaxTextField + 1;

// APIC, unsynchronised or extended-header tags and ID3v2.2 leave nothing out; the FLAC case has
// two empty comment blocks (type 4, the second marked last), each hidden by one patch.
INSTANTIATE_TEST_SUITE_P(
    Table, OverlayWalk,
    ::testing::Values(
        OverlayCase{"id3v24_big_text_and_small", Id3(4, Frame("TIT2", 10, true) + Frame("COMM", kBig, true)), "COMM", 0},
        OverlayCase{"id3v23_big_text", Id3(3, Frame("TXXX", kBig, false) + Frame("TIT2", 5, false)), "TXXX", 0},
        OverlayCase{"id3v24_plain_size", Id3(4, Frame("USLT", kBig, false) + Frame("TIT2", 5, true)), "USLT", 0},
        OverlayCase{"picture_under_its_limit", Id3(4, Frame("APIC", kBig, true)), "", 0},
        OverlayCase{"tag_size_past_the_file", Id3(4, Frame("COMM", kBig, true)).substr(0, 5000), "COMM", 0},
        OverlayCase{"unsynchronised_v23", Id3(3, Frame("COMM", kBig, false), 0x80), "", 0},
        OverlayCase{"extended_header", Id3(4, Frame("COMM", kBig, true), 0x40), "", 0},
        OverlayCase{"id3v22", Id3(2, "COM" + std::string(3, '\x7F') + std::string(kBig, 'x')), "", 0},
        OverlayCase{"flac_comment_blocks", std::string("fLaC") + '\x04' + std::string(3, '\0') + '\x84' + std::string(3, '\0'),
                    "", 2},
        OverlayCase{"asf_object_size_lies",
                    std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16) +
                        std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8) + std::string(6, '\0') +
                        std::string("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16) +
                        std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8),
                    "", 0},
        OverlayCase{"ogg_page_cut", std::string("OggS") + std::string(10, '\0'), "", 0},
        OverlayCase{"not_a_tag", std::string(100, 'x'), "", 0}),
    [](const ::testing::TestParamInfo<OverlayCase>& i) { return std::string(i.param.name); });

// Ogg files cut or lied about anywhere in their first pages never give a
// patch outside the file, and a comment header cut short is left alone.
TEST(OggOverlayHostile, CutsAndLiesAreLeftAlone)
{
    TempDir dir;
    int status = 0;
    const std::string src = dir.file("src.ogg");
    RunCommand("ffmpeg -nostdin -v error -f lavfi -i sine=duration=1 -c:a libvorbis -metadata title=T " +
                   ShellQuote(src),
               &status);
    ASSERT_EQ(status, 0);
    const std::string bytes = FileText(src);
    // Searching from offset 1 skips the first page's "OggS" and finds where the second page
    // starts.
    const size_t second = bytes.find("OggS", 1);
    ASSERT_NE(second, std::string::npos);
    // Cut inside the comment header's page: nothing to hide.
    const std::string cut = bytes.substr(0, second + 40);
    EXPECT_TRUE(HideCommentsFromDecoder(ReadBytes(cut), cut.size()).Empty());
    // Every byte of the first two pages set to each of a few values.
    for (size_t at = 0; at < std::min(bytes.size(), second + 200); ++at)
        for (const char v : {'\0', '\x7F', '\xFF'}) {
            std::string lie = bytes;
            lie[at] = v;
            for (const ByteOverlay& o : {HideCommentsFromDecoder(ReadBytes(lie), lie.size()),
                                         LeaveOutOversizedFields(ReadBytes(lie), lie.size())})
                for (const auto& p : o.patches)
                    ASSERT_LE(p.offset + p.bytes.size(), lie.size()) << "byte " << at;
        }
}

} // namespace
