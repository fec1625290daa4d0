// Reading one found file into a list row: the cells the user sees and the
// record behind them.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include "TestSupport.h"
#include "engine/wma/CodecBox.h"
#include "filelist/FileColumns.h"
#include "filelist/FileEntryReader.h"
#include "filelist/FileListModel.h"
#include "tags/TagReader.h"

namespace {

namespace fs = std::filesystem;
using TagLib::String;

// What the list reads with, recording every message box.
struct Reader {
    // Records every message box the reader shows, so tests can count them and check their text.
    RecordingPlatform platform;
    ProbeContext ctx{platform};
    // Sums over every Read on this Reader: the file count, megabytes and seconds.
    FileTotals totals;

    std::vector<std::string> Messages() const { return platform.Messages(); }
    FileRow Read(const std::string& path) { return ReadFileEntry(ctx, path, totals); }
    // Adds to the same totals as the path form. A test can pass the size and modification time a
    // search saw, even if they differ from the disk's.
    FileRow Read(const FileSearchEntry& file)
    {
        FileRow row;
        FillFileEntry(ctx, file, row, totals);
        return row;
    }
};

std::string Cell(const FileRow& row, FileColumn c) { return CellText(row, c); }

std::string CopyFixture(const TempDir& dir, const std::string& fixture, const std::string& name)
{
    const std::string path = dir.file(name);
    // overwrite_existing allows copying to a name that already exists.
    fs::copy_file(Fixture(fixture), path, fs::copy_options::overwrite_existing);
    return path;
}

void AppendBytes(const std::string& path, const std::string& bytes)
{
    // Append mode puts the bytes after the audio, where APE and ID3v1 tags sit.
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

std::string Le32(uint32_t v)
{
    // Little-endian order: 2000 (0x7D0) gives the bytes D0 07 00 00.
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}

// An APE tag with no items: only its footer.
std::string EmptyApeFooter(uint32_t version)
{
    // The footer fields follow the marker in order: version, tag size 32 (the footer alone), item
    // count 0, flags 0, then 8 reserved zero bytes. The label cases read version 2000 as APEv2 and
    // 1000 as APEv1.
    return "APETAGEX" + Le32(version) + Le32(32) + Le32(0) + Le32(0) + std::string(8, '\0');
}

// An ID3v1 tag with every field empty (genre "none").
std::string EmptyId3v1()
{
    std::string t = "TAG" + std::string(124, '\0');
    t[127] = char(0xFF);
    return t;
}

// An ID3v2.4 tag of nothing but padding, in front of the audio.
void PrependEmptyId3v2(const std::string& path)
{
    const auto audio = ReadFileBytes(path);
    // The header is "ID3" with version 4.0 and no flags, then the size as a synchsafe 32-bit
    // number (64), followed by 64 zero bytes of padding.
    std::string bytes = std::string("ID3\x04\x00\x00", 6) + std::string{0, 0, 0, 64} + std::string(64, '\0');
    bytes.append(audio.begin(), audio.end());
    WriteFileBytes(path, bytes);
}

// A copy of the untagged one-second MP3 with tags written by TagLib.
std::string TaggedMp3(const TempDir& dir, const std::string& name, void (*edit)(TagLib::MPEG::File&), int kinds,
                      TagLib::ID3v2::Version version = TagLib::ID3v2::v4)
{
    // Always starts from the untagged fixture, so only the tags written here exist.
    const std::string path = CopyFixture(dir, "tiny44k_1s.mp3", name);
    // false: audio properties are not read; only the tags are edited.
    TagLib::MPEG::File f(path.c_str(), false);
    edit(f);
    // StripOthers removes every tag kind not in `kinds`. DoNotDuplicate keeps TagLib from copying
    // fields between tags, so each tag holds only what `edit` wrote.
    if (!f.save(kinds, TagLib::File::StripOthers, version, TagLib::File::DoNotDuplicate))
        ADD_FAILURE() << "could not tag " << path;
    return path;
}

void SetFrame(TagLib::ID3v2::Tag* tag, const char* id, const char* text)
{
    // The tag takes ownership of the frame once it is added.
    auto* f = new TagLib::ID3v2::TextIdentificationFrame(id, String::UTF8);
    f->setText(String(text, String::UTF8));
    tag->addFrame(f);
}

void AddEmptyFrame(TagLib::ID3v2::Tag* tag, const char* id)
{
    // A text frame with no text at all.
    tag->addFrame(new TagLib::ID3v2::TextIdentificationFrame(id, String::Latin1));
}

void SetApe(TagLib::APE::Tag* tag, const char* key, const char* text)
{
    // true replaces any earlier value under the key.
    tag->addValue(key, String(text, String::UTF8), true);
}

// Tag bits for MPEG::File::save. tagKinds in the label cases uses the same values, 1 for ID3v1, 2
// for ID3v2 and 4 for APE, with 8 for a WMA tag.
constexpr int kV1 = TagLib::MPEG::File::ID3v1, kV2 = TagLib::MPEG::File::ID3v2, kApe = TagLib::MPEG::File::APE;

// ---------------------------------------------------------------------------
// Which tag wins a column.

struct PrecedenceCase {
    const char* name;
    void (*edit)(TagLib::MPEG::File&);
    int kinds;
    const char* artist;
};

void PrintTo(const PrecedenceCase& c, std::ostream* os) { *os << c.name; }

class TagPrecedence : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(TagPrecedence, ArtistCellComesFromTheFirstTagThatHasIt)
{
    const PrecedenceCase& c = GetParam();
    TempDir dir;
    const std::string path = TaggedMp3(dir, "a.mp3", c.edit, c.kinds);
    Reader r;
    const FileRow row = r.Read(path);
    EXPECT_EQ(Cell(row, kColArtist), c.artist);
    // The cell and the record must agree.
    EXPECT_EQ(row.info.tags.artist, c.artist);
    // Every case puts TIT2 "T" in ID3v2, so the title shows ID3v2 was read even when its artist
    // was not used.
    EXPECT_EQ(Cell(row, kColTitle), "T") << "the title comes from the ID3v2 tag";
    EXPECT_EQ(row.info.unreadable, 0);
}

// The order is ID3v2, then APE, then ID3v1. A TPE1 frame that is present but empty counts as
// absent, so the next tag supplies the artist. In the last case ID3v1 gives the artist but loses
// the title to ID3v2, so precedence is decided field by field.
INSTANTIATE_TEST_SUITE_P(Table, TagPrecedence,
                         ::testing::Values(PrecedenceCase{"id3v2_over_ape_over_id3v1",
                                                          [](TagLib::MPEG::File& f) {
                                                              SetFrame(f.ID3v2Tag(true), "TPE1", "A");
                                                              SetFrame(f.ID3v2Tag(true), "TIT2", "T");
                                                              SetApe(f.APETag(true), "ARTIST", "B");
                                                              f.ID3v1Tag(true)->setArtist("C");
                                                          },
                                                          kV1 | kV2 | kApe, "A"},
                                           PrecedenceCase{"ape_when_id3v2_has_no_tpe1",
                                                          [](TagLib::MPEG::File& f) {
                                                              SetFrame(f.ID3v2Tag(true), "TIT2", "T");
                                                              SetApe(f.APETag(true), "ARTIST", "B");
                                                              f.ID3v1Tag(true)->setArtist("C");
                                                          },
                                                          kV1 | kV2 | kApe, "B"},
                                           PrecedenceCase{"empty_tpe1_leaves_the_cell_to_ape",
                                                          [](TagLib::MPEG::File& f) {
                                                              AddEmptyFrame(f.ID3v2Tag(true), "TPE1");
                                                              SetFrame(f.ID3v2Tag(true), "TIT2", "T");
                                                              SetApe(f.APETag(true), "ARTIST", "B");
                                                              f.ID3v1Tag(true)->setArtist("C");
                                                          },
                                                          kV1 | kV2 | kApe, "B"},
                                           PrecedenceCase{"empty_tpe1_leaves_the_cell_to_id3v1",
                                                          [](TagLib::MPEG::File& f) {
                                                              AddEmptyFrame(f.ID3v2Tag(true), "TPE1");
                                                              SetFrame(f.ID3v2Tag(true), "TIT2", "T");
                                                              f.ID3v1Tag(true)->setArtist("C");
                                                          },
                                                          kV1 | kV2, "C"},
                                           PrecedenceCase{"id3v1_fills_what_id3v2_lacks",
                                                          [](TagLib::MPEG::File& f) {
                                                              SetFrame(f.ID3v2Tag(true), "TIT2", "T");
                                                              f.ID3v1Tag(true)->setArtist("C");
                                                              f.ID3v1Tag(true)->setTitle("not this one");
                                                          },
                                                          kV1 | kV2, "C"}),
                         [](const ::testing::TestParamInfo<PrecedenceCase>& i) { return std::string(i.param.name); });

TEST(FileEntry, EmptyTpe1FrameIsReallyInTheFile)
{
    // The precedence cases above rely on TagLib keeping an empty frame.
    TempDir dir;
    const std::string path = TaggedMp3(
        dir, "a.mp3",
        [](TagLib::MPEG::File& f) {
            AddEmptyFrame(f.ID3v2Tag(true), "TPE1");
            SetFrame(f.ID3v2Tag(true), "TIT2", "T");
        },
        kV2);
    // Reopens without properties and looks the frame up directly.
    TagLib::MPEG::File f(path.c_str(), false);
    const auto& frames = f.ID3v2Tag()->frameListMap();
    ASSERT_NE(frames.find("TPE1"), frames.end());
    // The TPE1 list holds a frame, so the empty frame reached the file.
    EXPECT_FALSE(frames.find("TPE1")->second.isEmpty());
}

TEST(FileEntry, ApeFallbackKeysAndEveryColumn)
{
    TempDir dir;
    const std::string path = TaggedMp3(
        dir, "a.mp3",
        [](TagLib::MPEG::File& f) {
            // Only the secondary key spellings AlbumArtist and Year are used, along with Artist
            // and the rest, so every column must be filled from them.
            TagLib::APE::Tag* t = f.APETag(true);
            SetApe(t, "Artist", "Ar");
            SetApe(t, "AlbumArtist", "AA");
            SetApe(t, "Album", "Al");
            SetApe(t, "TrackNumber", "4/9");
            SetApe(t, "Title", "Ti");
            SetApe(t, "Genre", "Ge");
            SetApe(t, "Year", "2001");
            SetApe(t, "Comment", "Co");
        },
        kApe);
    Reader r;
    const FileRow row = r.Read(path);
    // The label for an APEv2 tag alone ends in two spaces.
    EXPECT_EQ(Cell(row, kColTag), "APEv2  ");
    EXPECT_EQ(row.info.tagKinds, 4);
    EXPECT_EQ(Cell(row, kColArtist), "Ar");
    EXPECT_EQ(Cell(row, kColAlbumArtist), "AA");
    EXPECT_EQ(Cell(row, kColAlbum), "Al");
    EXPECT_EQ(Cell(row, kColTrack), "4/9");
    // "4/9" splits into number 4 and total 9, while the cell keeps the text.
    EXPECT_EQ(row.info.trackNumber, 4);
    EXPECT_EQ(row.info.trackTotal, 9);
    EXPECT_EQ(Cell(row, kColTitle), "Ti");
    EXPECT_EQ(Cell(row, kColGenre), "Ge");
    EXPECT_EQ(Cell(row, kColDate), "2001");
    EXPECT_EQ(Cell(row, kColComment), "Co");
    EXPECT_EQ(row.info.tags.albumArtist, "AA");
    EXPECT_EQ(row.info.tags.date, "2001");
    EXPECT_EQ(row.info.tags.comment, "Co");
}

TEST(FileEntry, ApePrimaryKeysWinOverTheirFallbacks)
{
    TempDir dir;
    const std::string path = TaggedMp3(
        dir, "a.mp3",
        [](TagLib::MPEG::File& f) {
            TagLib::APE::Tag* t = f.APETag(true);
            // With both spellings present, "Album Artist" wins over "AlbumArtist" and "Date" wins
            // over "Year".
            SetApe(t, "Album Artist", "first");
            SetApe(t, "AlbumArtist", "second");
            SetApe(t, "Date", "2002-03-04");
            SetApe(t, "Year", "1999");
        },
        kApe);
    Reader r;
    const FileRow row = r.Read(path);
    EXPECT_EQ(Cell(row, kColAlbumArtist), "first");
    EXPECT_EQ(Cell(row, kColDate), "2002-03-04");
}

// ---------------------------------------------------------------------------
// The Tag cell.

struct LabelCase {
    // make builds the file, label is the expected Tag cell, and tagKinds is the expected bit sum.
    const char* name;
    std::string (*make)(const TempDir&);
    const char* label;
    int tagKinds;
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class TagLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(TagLabel, NamesTheTagsThatCount)
{
    const LabelCase& c = GetParam();
    TempDir dir;
    Reader r;
    const FileRow row = r.Read(c.make(dir));
    EXPECT_EQ(Cell(row, kColTag), c.label);
    EXPECT_EQ(int(row.info.tagKinds), c.tagKinds);
    // An empty or absent tag never marks the row unreadable.
    EXPECT_EQ(row.info.unreadable, 0);
}

// Puts an artist in all three tags, so each tag has content and counts.
void ArtistEverywhere(TagLib::MPEG::File& f)
{
    SetFrame(f.ID3v2Tag(true), "TPE1", "A");
    SetApe(f.APETag(true), "ARTIST", "B");
    f.ID3v1Tag(true)->setArtist("C");
}

// The label lists ID3v2 with its minor version, then APEv1 or APEv2, then ID3v1. Each name but
// ID3v1 is followed by two spaces, so "ID3v2.4  " alone keeps them. An APE tag counts even with no
// items. ID3v1 and ID3v2 tags without content do not count, and add no bits.
INSTANTIATE_TEST_SUITE_P(
    Table, TagLabel,
    ::testing::Values(
        LabelCase{"id3v24_apev2_id3v1",
                  [](const TempDir& d) { return TaggedMp3(d, "a.mp3", ArtistEverywhere, kV1 | kV2 | kApe); },
                  "ID3v2.4  APEv2  ID3v1", 7},
        LabelCase{"id3v23_apev2_id3v1",
                  [](const TempDir& d) {
                      // v3 makes TagLib write ID3v2.3, which the label then shows.
                      return TaggedMp3(d, "a.mp3", ArtistEverywhere, kV1 | kV2 | kApe, TagLib::ID3v2::v3);
                  },
                  "ID3v2.3  APEv2  ID3v1", 7},
        LabelCase{"id3v2_alone_keeps_its_trailing_spaces",
                  [](const TempDir& d) { return TaggedMp3(d, "a.mp3", ArtistEverywhere, kV2); }, "ID3v2.4  ", 2},
        LabelCase{"lame_written_id3v23_and_id3v1",
                  [](const TempDir& d) { return CopyFixture(d, "lame_id3v23.mp3", "a.mp3"); }, "ID3v2.3  ID3v1", 3},
        LabelCase{"ape_tag_without_items_counts",
                  [](const TempDir& d) {
                      const std::string p = CopyFixture(d, "tiny44k_1s.mp3", "a.mp3");
                      AppendBytes(p, EmptyApeFooter(2000));
                      return p;
                  },
                  "APEv2  ", 4},
        LabelCase{"ape_version_1",
                  [](const TempDir& d) {
                      const std::string p = CopyFixture(d, "tiny44k_1s.mp3", "a.mp3");
                      AppendBytes(p, EmptyApeFooter(1000));
                      return p;
                  },
                  "APEv1  ", 4},
        LabelCase{"empty_id3v1_does_not_count",
                  [](const TempDir& d) {
                      const std::string p = CopyFixture(d, "tiny44k_1s.mp3", "a.mp3");
                      AppendBytes(p, EmptyId3v1());
                      return p;
                  },
                  "", 0},
        LabelCase{"empty_id3v2_does_not_count",
                  [](const TempDir& d) {
                      const std::string p = CopyFixture(d, "tiny44k_1s.mp3", "a.mp3");
                      PrependEmptyId3v2(p);
                      return p;
                  },
                  "", 0},
        LabelCase{"untagged", [](const TempDir& d) { return CopyFixture(d, "tiny44k_1s.mp3", "a.mp3"); }, "", 0}),
    [](const ::testing::TestParamInfo<LabelCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Track and date texts.

struct TrackCase {
    // The TRCK text to write, with the number and total the record must parse from it.
    const char* text;
    int number;
    int total;
};

class TrackText : public ::testing::TestWithParam<TrackCase> {};

TEST_P(TrackText, CellKeepsTheTextAndTheRecordTheNumbers)
{
    // TaggedMp3 takes a plain function pointer, and only a lambda without captures converts to
    // one. The current case is therefore passed through this static, which each run overwrites.
    static TrackCase current;
    current = GetParam();
    TempDir dir;
    const std::string path = TaggedMp3(
        dir, "a.mp3", [](TagLib::MPEG::File& f) { SetFrame(f.ID3v2Tag(true), "TRCK", current.text); }, kV2);
    Reader r;
    const FileRow row = r.Read(path);
    // The cell and the tag text keep the raw string; only the record's numbers are parsed.
    EXPECT_EQ(Cell(row, kColTrack), current.text);
    EXPECT_EQ(row.info.tags.track, current.text);
    EXPECT_EQ(int(row.info.trackNumber), current.number);
    EXPECT_EQ(int(row.info.trackTotal), current.total);
}

// "3/12" gives 3 and 12, and "7" has no total. "300" yields 44 (300 − 256). " 5x/0012" still
// yields 5 and 12 despite the leading space, the x and the zeros. "B-side" gives 0 and 0.
INSTANTIATE_TEST_SUITE_P(Table, TrackText,
                         ::testing::Values(TrackCase{"3/12", 3, 12}, TrackCase{"7", 7, 0}, TrackCase{"300", 44, 0},
                                           TrackCase{" 5x/0012", 5, 12}, TrackCase{"B-side", 0, 0}));

TEST(FileEntry, Id3v1TrackAndYearZeroLeaveTheirCellsEmpty)
{
    TempDir dir;
    // An ID3v1 tag with only a title; its track and year fields are zero.
    const std::string zero = TaggedMp3(
        dir, "zero.mp3", [](TagLib::MPEG::File& f) { f.ID3v1Tag(true)->setTitle("Only a title"); }, kV1);
    Reader r;
    const FileRow row = r.Read(zero);
    EXPECT_EQ(Cell(row, kColTag), "ID3v1");
    EXPECT_EQ(Cell(row, kColTitle), "Only a title");
    // A zero track or year shows as an empty cell, not "0".
    EXPECT_EQ(Cell(row, kColTrack), "");
    EXPECT_EQ(Cell(row, kColDate), "");

    // lame wrote year 1999 and track 9 into an ID3v1 tag of its own.
    const FileRow lame = r.Read(Fixture("lame_id3v1.mp3"));
    EXPECT_EQ(Cell(lame, kColTag), "ID3v1");
    EXPECT_EQ(Cell(lame, kColDate), "1999");
    EXPECT_EQ(Cell(lame, kColTrack), "9");
    EXPECT_EQ(lame.info.trackNumber, 9);
    EXPECT_EQ(Cell(lame, kColArtist), "V1 Artist");
    EXPECT_EQ(Cell(lame, kColTitle), "V1 Title");
}

TEST(FileEntry, NonAsciiTextsFromAnotherTagger)
{
    Reader r;
    // Written by ffmpeg: UTF-8 text in non-Latin scripts, a full date and an album artist.
    const FileRow row = r.Read(Fixture("ffmpeg_id3v24.mp3"));
    EXPECT_EQ(Cell(row, kColTag), "ID3v2.4  ");
    EXPECT_EQ(Cell(row, kColArtist), "Björk");
    EXPECT_EQ(Cell(row, kColTitle), "東京");
    EXPECT_EQ(Cell(row, kColAlbum), "Début");
    EXPECT_EQ(Cell(row, kColAlbumArtist), "Various");
    EXPECT_EQ(Cell(row, kColTrack), "3/12");
    EXPECT_EQ(Cell(row, kColDate), "2005-06-01");
    EXPECT_EQ(Cell(row, kColGenre), "Rock");
    EXPECT_EQ(row.info.trackTotal, 12);
}

// ---------------------------------------------------------------------------
// Stream cells, size, date and totals.

TEST(FileEntry, Mp3CellsFromMpg123AndTheFileSystem)
{
    Reader r;
    const std::string path = Fixture("stereo22k_3s.mp3");
    // Stat gives the real size and time; lastWrite is then replaced with a fixed moment.
    FileSearchEntry found = StatSearchEntry(path);
    found.lastWrite = 1136214245; // 2006-01-02 15:04:05 UTC
    const FileRow row = r.Read(found);

    EXPECT_EQ(Cell(row, kColName), "stereo22k_3s.mp3");
    // The Path cell is the folder with its trailing separator, as Fixture("") gives it.
    EXPECT_EQ(Cell(row, kColPath), Fixture(""));
    EXPECT_EQ(row.FilePath(), path);
    EXPECT_EQ(Cell(row, kColType), "MP3");
    EXPECT_FALSE(row.info.unreadable);
    EXPECT_EQ(row.info.type, AudioFormat::Mp3);
    EXPECT_EQ(row.info.unreadable, 0);
    EXPECT_EQ(Cell(row, kColFrequency), "22050 Hz");
    EXPECT_EQ(Cell(row, kColChannel), "2 (Stereo)");
    EXPECT_EQ(Cell(row, kColDuration), "00:00:03");
    EXPECT_EQ(row.info.sampleRate, 22050u);
    EXPECT_EQ(row.info.channels, 2u);
    // lame's information header gives the exact length: 3 s of stereo.
    EXPECT_EQ(row.info.totalSamples, 3u * 22050u * 2u);
    // This matches 132300 / (22050 × 2) = 3.0.
    EXPECT_DOUBLE_EQ(row.info.duration, 3.0);

    // The expected cell comes from `date` in the machine's own time zone, so the check holds in
    // any zone. The format is YYYY/MM/DD HH:MM:SS.
    const std::string date = RunCommand("date -d @1136214245 '+%Y/%m/%d %H:%M:%S' | tr -d '\\n'");
    EXPECT_EQ(Cell(row, kColModified), date);

    const long long size = FileSize(path);
    char sizeText[32];
    // The Size cell is bytes / 1048576, with two decimals.
    std::snprintf(sizeText, sizeof sizeText, "%.2f", double(size) / 1048576.0);
    EXPECT_EQ(Cell(row, kColSize), sizeText);

    // The bitrate is compared with TagLib's fast property read and shown as "<n> kbps".
    TagLib::FileRef ref(path.c_str(), true, TagLib::AudioProperties::Fast);
    ASSERT_FALSE(ref.isNull());
    ASSERT_GT(ref.audioProperties()->bitrate(), 0);
    EXPECT_EQ(Cell(row, kColBitrate), std::to_string(ref.audioProperties()->bitrate()) + " kbps");
    EXPECT_EQ(row.info.bitrate, ref.audioProperties()->bitrate());
    // A good file raises no message box.
    EXPECT_TRUE(r.Messages().empty());
}

TEST(FileEntry, UnderOneSecondLeavesDurationEmpty)
{
    Reader r;
    const FileRow row = r.Read(Fixture("mono22k_0.9s.mp3"));
    EXPECT_EQ(row.info.unreadable, 0);
    EXPECT_GT(row.info.duration, 0.85);
    EXPECT_LT(row.info.duration, 1.0);
    // Under one second the cell is empty, while the record keeps the fraction.
    EXPECT_EQ(Cell(row, kColDuration), "");
    EXPECT_EQ(Cell(row, kColChannel), "1 (Mono)");
    EXPECT_EQ(Cell(row, kColFrequency), "22050 Hz");
}

TEST(FileEntry, OverAnHourShowsHoursMinutesSeconds)
{
    Reader r;
    const FileRow row = r.Read(Fixture("long_3725s.mp3"));
    EXPECT_EQ(row.info.unreadable, 0);
    // 3725 s is 1 h 2 min 5 s.
    EXPECT_EQ(Cell(row, kColDuration), "01:02:05");
    EXPECT_EQ(Cell(row, kColFrequency), "8000 Hz");
    EXPECT_EQ(Cell(row, kColSize), "3.55"); // 3,725,280 bytes
    // 51740 frames of 576 samples make 29,802,240, which at 8000 Hz is 3725.28 s.
    EXPECT_EQ(row.info.totalSamples, 51740u * 576u);
}

// A file whose information header claims over four billion samples: the
// count must not wrap at 32 bits.
TEST(FileEntry, SampleCountsBeyondThirtyTwoBits)
{
    TempDir dir;
    const std::string path = CopyFixture(dir, "tiny44k_1s.mp3", "huge.mp3");
    auto bytes = ReadFileBytes(path);
    // The Xing or Info header sits in the first frame, so the first 400 bytes are searched for
    // either.
    const std::string head(bytes.begin(), bytes.begin() + 400);
    size_t at = head.find("Info");
    if (at == std::string::npos)
        at = head.find("Xing");
    ASSERT_NE(at, std::string::npos);
    // Four flag bytes follow the four letters, big-endian; bit 0 of the last one says a frame
    // count follows at offset 8.
    ASSERT_TRUE(bytes[at + 7] & 1) << "frame count present";
    const uint32_t frames = 4000000; // × 1152 × 2 channels ≈ 9.2e9
    // The frame count is written big-endian into bytes 8 to 11.
    bytes[at + 8] = uint8_t(frames >> 24);
    bytes[at + 9] = uint8_t(frames >> 16);
    bytes[at + 10] = uint8_t(frames >> 8);
    bytes[at + 11] = uint8_t(frames);
    WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));

    Reader r;
    const FileRow row = r.Read(path);
    ASSERT_EQ(row.info.unreadable, 0);
    // 4,000,000 × 1152 × 2 = 9,216,000,000, above 2^32 = 4,294,967,296.
    EXPECT_GT(row.info.totalSamples, uint64_t(1) << 32);
    // Stereo, so the count is even.
    EXPECT_EQ(row.info.totalSamples % 2, 0u);
    // ffprobe reads the same header; the durations agree to the second.
    const ProbeResult probe = ProbeAudio(path);
    ASSERT_TRUE(probe.ok);
    EXPECT_NEAR(row.info.duration, probe.duration, 1.0);
    // 4,000,000 × 1152 / 44100 is about 104,490 s, roughly 29 hours. The expected cell is built
    // without capping hours at 24.
    const long long s = (long long)row.info.duration;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, s % 3600 / 60, s % 60);
    EXPECT_EQ(Cell(row, kColDuration), text);
    EXPECT_GT(s, 24 * 3600);
    // The totals carry the same duration.
    EXPECT_NEAR(r.totals.totalSeconds, row.info.duration, 1e-6);
}

// Record values in and expected cells out; no file is involved.
struct StreamCellCase {
    const char* name;
    AudioFormat type;
    uint32_t channels;
    uint32_t rate;
    double duration;
    const char* durationCell;
    const char* channelCell;
    const char* frequencyCell;
};

void PrintTo(const StreamCellCase& c, std::ostream* os) { *os << c.name; }

class StreamCells : public ::testing::TestWithParam<StreamCellCase> {};

TEST_P(StreamCells, FormatTheRecord)
{
    const StreamCellCase& c = GetParam();
    FileRow row;
    row.info.type = c.type;
    row.info.channels = c.channels;
    row.info.sampleRate = c.rate;
    row.info.duration = c.duration;
    // Builds the Duration, Channel and Frequency cells from the record alone.
    SetStreamCells(row);
    EXPECT_EQ(Cell(row, kColDuration), c.durationCell);
    EXPECT_EQ(Cell(row, kColChannel), c.channelCell);
    EXPECT_EQ(Cell(row, kColFrequency), c.frequencyCell);
}

// Seconds are cut, not rounded: 3725.5 gives 01:02:05 and 59.99 gives 00:00:59. 360000 s gives
// 100:00:00, so hours grow past two digits. Under a second the cell is empty. One and two channels
// get (Mono) and (Stereo), while six shows the bare count.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamCells,
    ::testing::Values(StreamCellCase{"hour_and_more", AudioFormat::Mp3, 2, 44100, 3725.5, "01:02:05", "2 (Stereo)",
                                     "44100 Hz"},
                      StreamCellCase{"under_a_second", AudioFormat::Mp3, 1, 22050, 0.9, "", "1 (Mono)", "22050 Hz"},
                      StreamCellCase{"six_channels", AudioFormat::Mp3, 6, 48000, 59.99, "00:00:59", "6", "48000 Hz"},
                      StreamCellCase{"over_a_hundred_hours", AudioFormat::Mp3, 2, 8000, 360000.0, "100:00:00",
                                     "2 (Stereo)", "8000 Hz"},
                      // WMA rows get their Frequency cell from TagLib in the reader, never from here.
                      StreamCellCase{"wma_frequency_not_from_the_record", AudioFormat::Wma, 2, 44100, 10.0, "00:00:10",
                                     "2 (Stereo)", ""}),
    [](const ::testing::TestParamInfo<StreamCellCase>& i) { return std::string(i.param.name); });

TEST(FileEntry, TotalsCountEveryRowAndOnlyObtainedDurations)
{
    TempDir dir;
    // WAV bytes under .snd, an extension the list does not read.
    const std::string wav = CopyFixture(dir, "stereo44k_3s.wav", "sound.snd");
    Reader r;
    const FileRow a = r.Read(Fixture("stereo22k_3s.mp3"));
    const FileRow b = r.Read(Fixture("mono22k_0.9s.mp3"));
    const FileRow c = r.Read(wav);
    // All three rows count, the unreadable one included, and each adds its size to the megabytes.
    EXPECT_EQ(r.totals.fileCount, 3);
    EXPECT_DOUBLE_EQ(r.totals.totalMB, a.info.sizeMB + b.info.sizeMB + c.info.sizeMB);
    // Only durations that were read are summed: 3 s plus the 0.9 s file, with nothing from the
    // .snd.
    EXPECT_NEAR(r.totals.totalSeconds, 3.0 + b.info.duration, 1e-9);
    // sizeMB is bytes / 1048576, unrounded.
    EXPECT_NEAR(c.info.sizeMB, double(FileSize(wav)) / 1048576.0, 1e-12);
    // A type the list does not read: kept, but unreadable.
    EXPECT_EQ(c.info.type, AudioFormat::None);
    EXPECT_EQ(c.info.unreadable, 1);
    EXPECT_EQ(Cell(c, kColType), "Unknown");
    EXPECT_TRUE(c.info.unreadable);
    EXPECT_EQ(Cell(c, kColName), "sound.snd");
    // An unknown type raises no message.
    EXPECT_TRUE(r.Messages().empty());
}

TEST(FileEntry, ExtensionLookupIgnoresCase)
{
    TempDir dir;
    Reader r;
    // Only the last extension counts, in any letter case: "Mixed.Case.mP3" is MP3.
    const FileRow row = r.Read(CopyFixture(dir, "tiny44k_1s.mp3", "Mixed.Case.mP3"));
    EXPECT_EQ(Cell(row, kColType), "MP3");
    EXPECT_EQ(row.info.type, AudioFormat::Mp3);
    EXPECT_EQ(row.info.unreadable, 0);
    // The full table of known extensions, keyed in upper case: OGA maps to Ogg and AIF to Aiff.
    const std::map<std::string, AudioFormat> expected = {
        {"MP3", AudioFormat::Mp3},  {"WMA", AudioFormat::Wma},   {"FLAC", AudioFormat::Flac},
        {"OGG", AudioFormat::Ogg},  {"OGA", AudioFormat::Ogg},   {"OPUS", AudioFormat::Opus},
        {"M4A", AudioFormat::M4a},  {"WAV", AudioFormat::Wav},   {"AIFF", AudioFormat::Aiff},
        {"AIF", AudioFormat::Aiff}};
    EXPECT_EQ(ExtensionTypes(), expected);
}

// ---------------------------------------------------------------------------
// Files that are not what they claim to be.

std::string RandomBytes(size_t n, unsigned seed)
{
    // The fixed seed gives the same bytes on every run.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen() & 0xFF);
    return s;
}

// A damaged input: the name it is written under, how to make it, and how many mpg123 message boxes
// it must raise.
struct BadCase {
    const char* name;
    const char* fileName;
    std::string (*make)(const TempDir&, const std::string& path); // returns the bytes' path
    int messages;                                                 // "Trouble with mpg123" boxes expected
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, EndsAsAnUnreadableRow)
{
    const BadCase& c = GetParam();
    TempDir dir;
    const std::string path = c.make(dir, dir.file(c.fileName));
    Reader r;
    // Size and time come from the search entry, so the Modified cell is filled even when no reader
    // succeeds.
    const FileSearchEntry found = StatSearchEntry(path);
    const FileRow row = r.Read(found);

    EXPECT_EQ(row.info.unreadable, 1);
    EXPECT_EQ(Cell(row, kColType), "Unknown");
    EXPECT_TRUE(row.info.unreadable);
    EXPECT_EQ(Cell(row, kColName), c.fileName);
    // The Path cell is the folder with a trailing slash.
    EXPECT_EQ(Cell(row, kColPath), dir.path() + "/");
    EXPECT_FALSE(Cell(row, kColModified).empty());
    EXPECT_EQ(Cell(row, kColDuration), "");
    EXPECT_EQ(Cell(row, kColChannel), "");
    EXPECT_EQ(Cell(row, kColFrequency), "");
    EXPECT_EQ(r.totals.fileCount, 1);
    // Each message box that appears must begin "Trouble with mpg123: ".
    EXPECT_EQ(int(r.Messages().size()), c.messages);
    for (const std::string& m : r.Messages())
        EXPECT_EQ(m.rfind("Trouble with mpg123: ", 0), 0u) << m;
}

// No message is expected for a file without an extension, WMA noise, a WMA with a broken header,
// or a folder named .mp3. One is expected for each of an empty MP3, an MP3 cut 100 bytes in, and
// 20000 random bytes named .mp3.
INSTANTIATE_TEST_SUITE_P(Table, BadInput,
                         ::testing::Values(BadCase{"readme_without_extension", "README",
                                                   [](const TempDir&, const std::string& p) {
                                                       WriteFileBytes(p, "Read me first.\n");
                                                       return p;
                                                   },
                                                   0},
                                           BadCase{"zero_byte_mp3", "empty.mp3",
                                                   [](const TempDir&, const std::string& p) {
                                                       WriteFileBytes(p, "");
                                                       return p;
                                                   },
                                                   1},
                                           BadCase{"mp3_cut_inside_its_first_frame", "cut.mp3",
                                                   [](const TempDir&, const std::string& p) {
                                                       const auto b = ReadFileBytes(Fixture("tiny44k_1s.mp3"));
                                                       WriteFileBytes(p, std::string(b.begin(), b.begin() + 100));
                                                       return p;
                                                   },
                                                   1},
                                           BadCase{"random_bytes_mp3", "noise.mp3",
                                                   [](const TempDir&, const std::string& p) {
                                                       WriteFileBytes(p, RandomBytes(20000, 7));
                                                       return p;
                                                   },
                                                   1},
                                           BadCase{"random_bytes_wma", "noise.wma",
                                                   [](const TempDir&, const std::string& p) {
                                                       WriteFileBytes(p, RandomBytes(20000, 11));
                                                       return p;
                                                   },
                                                   0},
                                           BadCase{"wma_with_broken_header", "broken.wma",
                                                   [](const TempDir&, const std::string& p) {
                                                       auto b = ReadFileBytes(Fixture("plain32k.wma"));
                                                       for (size_t i = 16; i < 200 && i < b.size(); ++i)
                                                           b[i] = 0xEE;
                                                       WriteFileBytes(p, std::string(b.begin(), b.end()));
                                                       return p;
                                                   },
                                                   0},
                                           BadCase{"mp3_that_is_a_folder", "folder.mp3",
                                                   [](const TempDir&, const std::string& p) {
                                                       fs::create_directory(p);
                                                       return p;
                                                   },
                                                   0}),
                         [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

// A file cut short after its headers keeps what the headers say: the list
// reads stream properties, it does not decode.
void ExpectHeaderValuesOfHalf(const char* fixture, const char* name)
{
    TempDir dir;
    const auto b = ReadFileBytes(Fixture(fixture));
    const std::string path = dir.file(name);
    // Keeps the first half of the bytes; the one-second file must still show 00:00:01 and stereo.
    WriteFileBytes(path, std::string(b.begin(), b.begin() + b.size() / 2));
    Reader r;
    const FileRow row = r.Read(path);
    EXPECT_EQ(row.info.unreadable, 0);
    EXPECT_EQ(Cell(row, kColDuration), "00:00:01");
    EXPECT_EQ(Cell(row, kColChannel), "2 (Stereo)");
    // A cut file that is still readable raises no message.
    EXPECT_TRUE(r.Messages().empty());
}

TEST(FileEntry, TruncatedMp3KeepsItsHeaderValues) { ExpectHeaderValuesOfHalf("tiny44k_1s.mp3", "half.mp3"); }

TEST(FileEntry, ZeroByteMp3ShowsZeroSizeAndOneMessage)
{
    TempDir dir;
    const std::string path = dir.file("empty.mp3");
    WriteFileBytes(path, "");
    Reader r;
    const FileRow row = r.Read(path);
    EXPECT_EQ(Cell(row, kColSize), "0.00");
    ASSERT_EQ(r.Messages().size(), 1u);
    // The message carries a reason after the prefix.
    EXPECT_GT(r.Messages()[0].size(), std::string("Trouble with mpg123: ").size()) << "names the reason";
    EXPECT_EQ(row.info.unreadable, 1);
    // With no stream read, the Bitrate cell stays empty.
    EXPECT_EQ(Cell(row, kColBitrate), "");
}

TEST(FileEntry, FileGoneBeforeReadingIsSilentlyUnreadable)
{
    TempDir dir;
    const std::string path = CopyFixture(dir, "lame_id3v23.mp3", "gone.mp3");
    // The entry is taken before the file is removed, as a search would have seen it.
    const FileSearchEntry found = StatSearchEntry(path);
    fs::remove(path);
    Reader r;
    const FileRow row = r.Read(found);
    EXPECT_EQ(row.info.unreadable, 1);
    EXPECT_EQ(Cell(row, kColType), "Unknown");
    EXPECT_TRUE(row.info.unreadable);
    EXPECT_TRUE(r.Messages().empty());
    // The file is gone before reading, so no tag reader ran and the tag cells stay empty.
    EXPECT_EQ(Cell(row, kColArtist), "") << "no reader ran";
    char sizeText[32];
    std::snprintf(sizeText, sizeof sizeText, "%.2f", double(found.size) / 1048576.0);
    EXPECT_EQ(Cell(row, kColSize), sizeText) << "the size the search saw stays";
    EXPECT_GT(found.size, 0u);
    EXPECT_EQ(r.totals.fileCount, 1);
    EXPECT_DOUBLE_EQ(r.totals.totalMB, found.size / 1048576.0);
    // No duration was read, so nothing is added to the seconds.
    EXPECT_EQ(r.totals.totalSeconds, 0.0);
}

TEST(FileEntry, UnreadableMp3StillShowsItsTags)
{
    // An ID3v2.4 tag with TPE1 "A", then no audio at all.
    TempDir dir;
    const std::string path = dir.file("tag-only.mp3");
    // The frame is ID TPE1, then size 2 as a synchsafe number, two zero flag bytes, encoding byte
    // 0 (Latin-1), and 'A'.
    const std::string frame = std::string("TPE1") + std::string{0, 0, 0, 2} + std::string{0, 0} + std::string{0, 'A'};
    // The tag header has version 4.0 and no flags, with the frame's 12 bytes as its size in the
    // last byte.
    const std::string tag = std::string("ID3\x04\x00\x00", 6) + std::string{0, 0, 0, char(frame.size())} + frame;
    // 4000 zero bytes stand where audio would be, so mpg123 finds no stream.
    WriteFileBytes(path, tag + std::string(4000, '\0'));
    Reader r;
    const FileRow row = r.Read(path);
    EXPECT_EQ(row.info.unreadable, 1);
    EXPECT_EQ(r.Messages().size(), 1u);
    // Tags are still read and shown for an MP3 whose audio cannot be read.
    EXPECT_EQ(Cell(row, kColArtist), "A");
    EXPECT_EQ(Cell(row, kColTag), "ID3v2.4  ");
}

// ---------------------------------------------------------------------------
// WMA: ASF fields straight from TagLib's reading (no component needed), then
// whole entries (these need the FFmpeg WMA component).

TEST(AsfFields, ZeroTrackAndYearAreLeftEmpty)
{
    // false: tags only, no audio properties.
    TagLib::ASF::File f(Fixture("tagged_zero.wma").c_str(), false);
    ASSERT_TRUE(f.isValid());
    TagFields fields;
    ReadAsfFields(*f.tag(), fields);
    FileRow row;
    ApplyTagFields(fields, row);
    // A zero track and year show as empty cells.
    EXPECT_EQ(Cell(row, kColTrack), "");
    EXPECT_EQ(Cell(row, kColDate), "");
    EXPECT_EQ(Cell(row, kColArtist), "Björk");
    EXPECT_EQ(Cell(row, kColTitle), "東京");
    EXPECT_EQ(Cell(row, kColAlbum), "Alb");
    EXPECT_EQ(Cell(row, kColAlbumArtist), "AA");
    EXPECT_EQ(Cell(row, kColGenre), "Jazz");
    EXPECT_EQ(row.info.trackNumber, 0);
}

struct AsfTrackCase {
    const char* name;
    void (*edit)(TagLib::ASF::Tag&);
    const char* track;
    int number;
    int total;
    const char* date;
};

void PrintTo(const AsfTrackCase& c, std::ostream* os) { *os << c.name; }

class AsfTrack : public ::testing::TestWithParam<AsfTrackCase> {};

TEST_P(AsfTrack, TrackAndYearAttributes)
{
    const AsfTrackCase& c = GetParam();
    TempDir dir;
    const std::string path = CopyFixture(dir, "plain32k.wma", "a.wma");
    {
        TagLib::ASF::File f(path.c_str(), false);
        c.edit(*f.tag());
        ASSERT_TRUE(f.save());
    }
    TagLib::ASF::File f(path.c_str(), false);
    TagFields fields;
    ReadAsfFields(*f.tag(), fields);
    FileRow row;
    ApplyTagFields(fields, row);
    EXPECT_EQ(Cell(row, kColTrack), c.track);
    EXPECT_EQ(int(row.info.trackNumber), c.number);
    EXPECT_EQ(int(row.info.trackTotal), c.total);
    EXPECT_EQ(Cell(row, kColDate), c.date);
}

// A text "3/12" gives number and total, and a numeric 5u shows as "5". The older WM/Track is read
// when WM/TrackNumber is absent. A "0/0" WM/TrackNumber empties the cell and keeps WM/Track's 8
// from being used, and year "0" shows empty.
INSTANTIATE_TEST_SUITE_P(
    Table, AsfTrack,
    ::testing::Values(
        AsfTrackCase{"text_track",
                     [](TagLib::ASF::Tag& tag) {
                         tag.setAttribute("WM/TrackNumber", TagLib::ASF::Attribute(String("3/12")));
                         tag.setAttribute("WM/Year", TagLib::ASF::Attribute(String("2005")));
                     },
                     "3/12", 3, 12, "2005"},
        AsfTrackCase{"numeric_track",
                     [](TagLib::ASF::Tag& tag) { tag.setAttribute("WM/TrackNumber", TagLib::ASF::Attribute(5u)); }, "5",
                     5, 0, ""},
        AsfTrackCase{"old_track_attribute",
                     [](TagLib::ASF::Tag& tag) { tag.setAttribute("WM/Track", TagLib::ASF::Attribute(String("8"))); },
                     "8", 8, 0, ""},
        AsfTrackCase{"zero_of_zero",
                     [](TagLib::ASF::Tag& tag) {
                         tag.setAttribute("WM/TrackNumber", TagLib::ASF::Attribute(String("0/0")));
                         tag.setAttribute("WM/Track", TagLib::ASF::Attribute(String("8")));
                         tag.setAttribute("WM/Year", TagLib::ASF::Attribute(String("0")));
                     },
                     "", 0, 0, ""}),
    [](const ::testing::TestParamInfo<AsfTrackCase>& i) { return std::string(i.param.name); });

TEST(WmaEntry, TaggedFileWithZeroTrackAndYear)
{
    Reader r;
    const FileRow row = r.Read(Fixture("tagged_zero.wma"));
    ASSERT_EQ(row.info.unreadable, 0);
    EXPECT_EQ(row.info.type, AudioFormat::Wma);
    EXPECT_EQ(Cell(row, kColType), "WMA");
    EXPECT_EQ(Cell(row, kColTag), "WMA");
    // 8 is the WMA tag's bit, and the Tag cell reads "WMA".
    EXPECT_EQ(row.info.tagKinds, 8);
    EXPECT_EQ(Cell(row, kColArtist), "Björk");
    EXPECT_EQ(Cell(row, kColTitle), "東京");
    EXPECT_EQ(Cell(row, kColTrack), "");
    EXPECT_EQ(Cell(row, kColDate), "");
    EXPECT_EQ(Cell(row, kColFrequency), "44100 Hz");
    EXPECT_EQ(Cell(row, kColChannel), "2 (Stereo)");
    EXPECT_EQ(Cell(row, kColDuration), "00:00:01");
    EXPECT_EQ(row.info.sampleRate, 44100u);
    EXPECT_EQ(row.info.channels, 2u);
    // About one second of stereo is 88200 samples, allowed 10 %.
    EXPECT_NEAR(double(row.info.totalSamples), 44100.0 * 2, 44100.0 * 2 * 0.1);
    EXPECT_NEAR(r.totals.totalSeconds, 1.0, 0.1);
    EXPECT_TRUE(r.Messages().empty());
}

TEST(WmaEntry, UntaggedFileHasFrequencyFromTagLibAndNoTagLabel)
{
    Reader r;
    const std::string path = Fixture("plain32k.wma");
    const FileRow row = r.Read(path);
    ASSERT_EQ(row.info.unreadable, 0);
    EXPECT_EQ(Cell(row, kColTag), "");
    EXPECT_EQ(row.info.tagKinds, 0);
    TagLib::ASF::File f(path.c_str(), false);
    ASSERT_NE(f.audioProperties(), nullptr);
    // The Frequency cell equals TagLib's sample rate, since the record path leaves it empty for
    // WMA.
    EXPECT_EQ(Cell(row, kColFrequency), std::to_string(f.audioProperties()->sampleRate()) + " Hz");
    EXPECT_EQ(Cell(row, kColFrequency), "32000 Hz");
    EXPECT_EQ(Cell(row, kColBitrate), "64 kbps");
}

// Whether the component still finds a stream in half a WMA file is its own
// business; the row must only be consistent and nothing may be shown.
TEST(WmaEntry, TruncatedWmaIsReadSilently)
{
    TempDir dir;
    const auto b = ReadFileBytes(Fixture("plain32k.wma"));
    const std::string path = dir.file("half.wma");
    WriteFileBytes(path, std::string(b.begin(), b.begin() + b.size() / 2));
    Reader r;
    const FileRow row = r.Read(path);
    EXPECT_TRUE(r.Messages().empty());
    // Either outcome is accepted, but each must be consistent with itself and raise no message.
    if (row.info.unreadable) {
        EXPECT_EQ(Cell(row, kColType), "Unknown");
        EXPECT_EQ(Cell(row, kColChannel), "");
    } else {
        EXPECT_EQ(Cell(row, kColType), "WMA");
        EXPECT_EQ(Cell(row, kColChannel), "2 (Stereo)");
        EXPECT_EQ(Cell(row, kColFrequency), "32000 Hz");
        EXPECT_GT(row.info.totalSamples, 0u);
    }
}

TEST(WmaEntry, SixChannelsShowTheCount)
{
    Reader r;
    const FileRow row = r.Read(Fixture("six_channels.wma"));
    ASSERT_EQ(row.info.unreadable, 0);
    EXPECT_EQ(row.info.channels, 6u);
    // Six channels show the bare count.
    EXPECT_EQ(Cell(row, kColChannel), "6");
    EXPECT_EQ(Cell(row, kColFrequency), "48000 Hz");
}

TEST(WmaEntry, ConvertedTagsReadBackIntoAnEntry)
{
    // What the tag step writes into a WMA file is what the list shows of it.
    TempDir dir;
    const std::string path = CopyFixture(dir, "plain32k.wma", "a.wma");
    {
        TagLib::ASF::File f(path.c_str(), false);
        f.tag()->setArtist(String("Björk", String::UTF8));
        // WM/AlbumTitle is what fills the Album cell.
        f.tag()->addAttribute("WM/AlbumTitle", TagLib::ASF::Attribute(String("東京", String::UTF8)));
        f.tag()->addAttribute("WM/TrackNumber", TagLib::ASF::Attribute(String("3/12")));
        ASSERT_TRUE(f.save());
    }
    Reader r;
    const FileRow row = r.Read(path);
    ASSERT_EQ(row.info.unreadable, 0);
    EXPECT_EQ(Cell(row, kColArtist), "Björk");
    EXPECT_EQ(Cell(row, kColAlbum), "東京");
    EXPECT_EQ(Cell(row, kColTrack), "3/12");
    EXPECT_EQ(row.info.trackTotal, 12);
}

TEST(FileColumns, HeadersInColumnOrder)
{
    const auto headers = ColumnHeaders();
    // There is one header per column, indexed by the column constants.
    ASSERT_EQ(headers.size(), size_t(kColumnCount));
    EXPECT_EQ(headers[kColName], "Name");
    EXPECT_EQ(headers[kColAlbumArtist], "Album Artist");
    EXPECT_EQ(headers[kColSize], "Size(MB)");
    EXPECT_EQ(headers[kColModified], "Last Modified");
    EXPECT_EQ(headers[kColBitrate], "Bitrate");
    EXPECT_EQ(headers[kColTrackGain], "Track Gain");
    EXPECT_EQ(headers[kColAlbumGain], "Album Gain");
    // The column definitions also carry each column's default width and alignment.
    EXPECT_EQ(FileColumnDefs()[kColFrequency].defaultWidth, 96);
    EXPECT_EQ(FileColumnDefs()[kColTrack].align, ColumnAlign::Right);
    EXPECT_EQ(FileColumnDefs()[kColTitle].align, ColumnAlign::Left);
}

} // namespace
