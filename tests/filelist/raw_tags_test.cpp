// The program's own readers of tag bytes, on files built byte by byte: the
// AIFF text chunk walk and FLAC's raw Vorbis comments. What they read, and
// that lying sizes, odd lengths and counts stop them without reading past
// the file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tags/AiffText.h"
#include "tags/FlacComments.h"

namespace {

std::string Be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string Chunk(const std::string& id, const std::string& body, uint32_t sizeField)
{
    std::string c = id + Be32(sizeField) + body;
    if (body.size() & 1)
        c += '\0';
    return c;
}
std::string Chunk(const std::string& id, const std::string& body) { return Chunk(id, body, uint32_t(body.size())); }

std::string Form(const std::string& chunks, const char* type = "AIFF")
{
    return "FORM" + Be32(uint32_t(4 + chunks.size())) + type + chunks;
}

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
    const AiffText t = ParseAiffText(c.bytes);
    std::string notes;
    for (const std::string& n : t.annotations)
        notes += (notes.empty() ? "" : "|") + n;
    EXPECT_EQ(t.name, c.title);
    EXPECT_EQ(t.author, c.author);
    EXPECT_EQ(t.copyright, c.copyright);
    EXPECT_EQ(notes, c.notes);
}

const std::string kComm = Chunk("COMM", std::string(18, '\0'));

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

std::string Le32(uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// A FLAC file's start: "fLaC", STREAMINFO, then a VORBIS_COMMENT block.
std::string Flac(const std::string& comments, bool last = true)
{
    const std::string info(34, '\0');
    std::string out = "fLaC" + std::string{char(0), char(0), char(0), char(34)} + info;
    const size_t n = comments.size();
    out += std::string{char((last ? 0x80 : 0) | 4), char(n >> 16), char(n >> 8), char(n)} + comments;
    return out;
}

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
    for (const auto& [name, value] : ParseFlacComments(GetParam().bytes))
        got += (got.empty() ? "" : "|") + name + "=" + value;
    EXPECT_EQ(got, GetParam().expected);
}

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

} // namespace
