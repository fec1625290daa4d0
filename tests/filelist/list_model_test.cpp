// The file list's data without a display: what each cell reads, how rows sort
// by several columns, what removing rows does to the totals, which rows Remove
// Duplicates and Remove Dead take, and the texts that sum the list up.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "TestSupport.h"
#include "filelist/FileListModel.h"

namespace {

// Defaults give a 1 MB, 60-second stereo MP3 at 44100 Hz; tests pass other sizes and durations to
// order or sum by.
FileRow Make(const std::string& path, double sizeMB = 1.0, double seconds = 60.0)
{
    FileRow r;
    r.path = path;
    r.info.type = AudioFormat::Mp3;
    r.info.sizeMB = sizeMB;
    r.info.duration = seconds;
    r.info.sampleRate = 44100;
    r.info.channels = 2;
    return r;
}

// The texts of one column, top row first, as the sort tests compare them.
std::vector<std::string> Column(const FileListModel& m, int column)
{
    std::vector<std::string> out;
    for (int i = 0; i < m.Count(); ++i)
        out.push_back(CellText(m.Row(i), column));
    return out;
}

using Texts = std::vector<std::string>;

// The helper adds each row's size, seconds and count to the totals itself before inserting at the
// end, so the totals match the rows that Remove later takes out.
void Add(FileListModel& m, std::vector<FileRow> rows)
{
    for (const FileRow& r : rows) {
        m.Totals().fileCount += 1;
        m.Totals().totalMB += r.info.sizeMB;
        m.Totals().totalSeconds += r.info.duration;
    }
    m.Insert(m.Count(), std::move(rows));
}

// SortOrder takes an inclusive last row (Count() - 1) and Reorder applies the order from row 0;
// the subrange test shows the same pair for rows 1 to 2.
void Sort(FileListModel& m, std::vector<SortKey> keys) { m.Reorder(0, m.SortOrder(0, m.Count() - 1, keys)); }

// --- Cells ---------------------------------------------------------------------

struct CellCase {
    const char* name;
    void (*edit)(FileRow&);
    int column;
    const char* text;
};
// gtest prints a parameter with this, so failures and test names show the case name.
void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }

class Cells : public ::testing::TestWithParam<CellCase> {};

TEST_P(Cells, AreMadeFromTheRow)
{
    // 3725.9 s is 1 h 2 min 5.9 s, which the duration cell shows as 01:02:05, dropping the
    // fraction; 12.345 MB shows as 12.35.
    FileRow row = Make("/music/an album/01 Song.flac", 12.345, 3725.9);
    row.info.type = AudioFormat::Flac;
    row.info.tags.artist = "Björk";
    row.info.tags.track = "3/12";
    row.info.bitrate = 905;
    // The frequency cell reads shownRate, 96000 here, not the row's 44100 sample rate.
    row.shownRate = 96000;
    row.tagLabel = TagLabel("Xiph");
    GetParam().edit(row);
    EXPECT_EQ(CellText(row, GetParam().column), GetParam().text);
}

// Each case edits the shared row, then reads one column; an unset album gain reads empty, as
// -HUGE_VAL does in the track-gain sort below.
INSTANTIATE_TEST_SUITE_P(
    Table, Cells,
    ::testing::Values(
        CellCase{"name", [](FileRow&) {}, kColName, "01 Song.flac"},
        CellCase{"path", [](FileRow&) {}, kColPath, "/music/an album/"},
        CellCase{"type", [](FileRow&) {}, kColType, "FLAC"},
        CellCase{"type_of_an_unreadable_file", [](FileRow& r) { r.info.unreadable = 1; }, kColType, "Unknown"},
        CellCase{"tag_label", [](FileRow&) {}, kColTag, "Xiph"},
        CellCase{"no_tag", [](FileRow& r) { r.tagLabel = nullptr; }, kColTag, ""},
        CellCase{"artist", [](FileRow&) {}, kColArtist, "Björk"},
        CellCase{"track_as_written", [](FileRow&) {}, kColTrack, "3/12"},
        CellCase{"size_two_decimals", [](FileRow&) {}, kColSize, "12.35"},
        CellCase{"duration", [](FileRow&) {}, kColDuration, "01:02:05"},
        CellCase{"under_a_second", [](FileRow& r) { r.info.duration = 0.9; }, kColDuration, ""},
        CellCase{"no_duration_when_unreadable", [](FileRow& r) { r.info.unreadable = 1; }, kColDuration, ""},
        CellCase{"frequency", [](FileRow&) {}, kColFrequency, "96000 Hz"},
        CellCase{"no_frequency", [](FileRow& r) { r.shownRate = 0; }, kColFrequency, ""},
        CellCase{"stereo", [](FileRow&) {}, kColChannel, "2 (Stereo)"},
        CellCase{"six_channels", [](FileRow& r) { r.info.channels = 6; }, kColChannel, "6"},
        CellCase{"bitrate", [](FileRow&) {}, kColBitrate, "905 kbps"},
        CellCase{"no_bitrate", [](FileRow& r) { r.info.bitrate = 0; }, kColBitrate, ""},
        CellCase{"gain", [](FileRow& r) { r.info.trackGain = -7.005; }, kColTrackGain, "-7.00 dB"},
        CellCase{"no_gain", [](FileRow&) {}, kColAlbumGain, ""}),
    [](const ::testing::TestParamInfo<CellCase>& i) { return std::string(i.param.name); });

// --- Sorting -------------------------------------------------------------------

TEST(ListModelSort, NumbersByValueTextsByBytes)
{
    // A key's second value 1 sorts ascending: 9.5 < 10.2 < 11.0 by value, where text would put
    // "10.2" first; names go by bytes, so "Zed" comes before "big".
    FileListModel m;
    Add(m, {Make("/m/big", 10.2, 600), Make("/m/small", 9.5, 3600), Make("/m/Zed", 11.0, 120)});
    Sort(m, {{kColSize, 1}});
    EXPECT_EQ(Column(m, kColName), (Texts{"small", "big", "Zed"})) << "9.5 MB before 10.2 MB";
    Sort(m, {{kColDuration, 1}});
    EXPECT_EQ(Column(m, kColName), (Texts{"Zed", "big", "small"})) << "00:02:00, 00:10:00, 01:00:00";
    Sort(m, {{kColName, 1}});
    EXPECT_EQ(Column(m, kColName), (Texts{"Zed", "big", "small"})) << "upper case before lower case";
    Sort(m, {{kColName, 0}});
    EXPECT_EQ(Column(m, kColName), (Texts{"small", "big", "Zed"}));
}

// Name descending, then album with 1, yet the two "a" rows end Y then X: the later key follows the
// first key's direction.
TEST(ListModelSort, LaterKeysBreakTiesInTheFirstKeysDirection)
{
    FileListModel m;
    std::vector<FileRow> rows;
    for (const auto& [name, album] : {std::pair{"b", "X"}, {"a", "Y"}, {"c", "X"}, {"a", "X"}}) {
        FileRow r = Make(std::string("/m/") + name);
        r.info.tags.album = album;
        rows.push_back(r);
    }
    Add(m, rows);
    Sort(m, {{kColName, 0}, {kColAlbum, 1}});
    EXPECT_EQ(Column(m, kColName), (Texts{"c", "b", "a", "a"}));
    EXPECT_EQ(Column(m, kColAlbum), (Texts{"X", "X", "Y", "X"})) << "the Album key goes the Name key's way";
}

// Ascending: size 1 holds b (60), d (60.4) and c (120); b and d show the same duration, so names
// give b, d, then c; size 2 gives a (30), e (60).
TEST(ListModelSort, ThirdKeyDecidesWhenTheFirstTwoTie)
{
    FileListModel m;
    // Size, then the Duration text (01:00 and 01:00.4 read the same), then Name.
    Add(m, {Make("/m/e", 2, 60), Make("/m/d", 1, 60.4), Make("/m/c", 1, 120), Make("/m/b", 1, 60), Make("/m/a", 2, 30)});
    Sort(m, {{kColSize, 1}, {kColDuration, 1}, {kColName, 1}});
    EXPECT_EQ(Column(m, kColName), (Texts{"b", "d", "c", "a", "e"}));
    Sort(m, {{kColSize, 0}, {kColDuration, 1}, {kColName, 1}});
    EXPECT_EQ(Column(m, kColName), (Texts{"e", "a", "c", "d", "b"})) << "every key descending with the first";
}

// Track sorts by number, then total: 2/9 before 2/12 and both before 10; the empty track has
// number 0 and sorts first.
TEST(ListModelSort, TrackSortsByNumberThenTotalAndGainsByValue)
{
    FileListModel m;
    std::vector<FileRow> rows;
    for (const auto& [track, number, total, gain] :
         {std::tuple{"10", 10, 0, -3.5}, {"2/12", 2, 12, 1.25}, {"2/9", 2, 9, -12.0}, {"", 0, 0, -HUGE_VAL}}) {
        FileRow r = Make(std::string("/m/") + track);
        r.info.tags.track = track;
        r.info.trackNumber = uint8_t(number);
        r.info.trackTotal = uint8_t(total);
        r.info.trackGain = gain;
        rows.push_back(r);
    }
    Add(m, rows);
    Sort(m, {{kColTrack, 1}});
    EXPECT_EQ(Column(m, kColTrack), (Texts{"", "2/9", "2/12", "10"})) << "not \"10\" before \"2/12\" as texts would";
    Sort(m, {{kColTrackGain, 1}});
    // -HUGE_VAL shows as an empty cell and sorts below every real gain.
    EXPECT_EQ(Column(m, kColTrackGain), (Texts{"", "-12.00 dB", "-3.50 dB", "1.25 dB"}));
}

TEST(ListModelSort, ASubrangeSortsAlone)
{
    FileListModel m;
    Add(m, {Make("/m/d", 1), Make("/m/c", 2), Make("/m/b", 3), Make("/m/a", 4)});
    // Sorting rows 1 to 2 only swaps c and b; rows 0 and 3 stay put.
    m.Reorder(1, m.SortOrder(1, 2, {{kColName, 1}}));
    EXPECT_EQ(Column(m, kColName), (Texts{"d", "b", "c", "a"}));
    // Size descending over the whole list: a (4), b (3), c (2), d (1).
    Sort(m, {{kColSize, 0}});
    EXPECT_EQ(Column(m, kColName), (Texts{"a", "b", "c", "d"}));
}

// --- Removing and summing up -------------------------------------------------------

TEST(ListModel, RemovingRowsTakesTheirShareOutOfTheTotals)
{
    FileListModel m;
    // 1 + 2 + 4 + 8 = 15 MB and 10 + 20 + 40 + 80 = 150 s, shown as 00:02:30.
    Add(m, {Make("/m/a", 1.0, 10), Make("/m/b", 2.0, 20), Make("/m/c", 4.0, 40), Make("/m/d", 8.0, 80)});
    EXPECT_EQ(ListSummaryText(m.Totals()), "4 file(s)   15.00 MB   00:02:30");
    // Removes two rows from row 1 (b and c); with true the totals lose their 6 MB and 60 s, giving
    // 9 MB and 00:01:30.
    m.Remove(1, 2, true);
    EXPECT_EQ(Column(m, kColName), (Texts{"a", "d"}));
    EXPECT_EQ(ListSummaryText(m.Totals()), "2 file(s)   9.00 MB   00:01:30");
    // Sum adds only the listed rows: row 1 is now d, 8 MB and 80 s.
    EXPECT_EQ(SelectionSummaryText(m.Sum({1})), "1 file(s) selected, 8.00 MB   00:01:20");
    EXPECT_EQ(SelectionSummaryText(m.Sum({})), "No file selected");
    m.Remove(0, 2, true);
    EXPECT_EQ(ListSummaryText(m.Totals()), "No file");
    // Out of range: nothing happens.
    m.Remove(0, 1, true);
    EXPECT_EQ(m.Totals().fileCount, 0);
}

TEST(ListModel, DuplicatesAreRowsWithTheSamePathByteForByte)
{
    FileListModel m;
    Add(m, {Make("/c/a/x.mp3"), Make("/c/A/X.MP3"), Make("/c/a/y.mp3"), Make("/c/a/x.mp3"), Make("/c/a/y.mp3")});
    // /c/A/X.MP3 differs by case, so it is no duplicate; rows 3 and 4 are later copies, listed
    // last first so removing them in turn leaves the lower indices valid.
    EXPECT_EQ(m.DuplicateRows(), (std::vector<int>{4, 3})) << "the first of each stays; the last row first";
}

TEST(ListModel, DeadRowsAreTheFilesThatAreGone)
{
    TempDir dir;
    for (const char* name : {"here.mp3", "also.mp3"})
        std::ofstream(dir.file(name)) << "x";
    FileListModel m;
    Add(m, {Make(dir.file("here.mp3")), Make(dir.file("gone.mp3")), Make(dir.file("also.mp3")),
            Make(dir.file("gone too.mp3"))});
    // Rows 1 and 3 name files never written; the list runs from the last row up.
    EXPECT_EQ(m.DeadRows(), (std::vector<int>{3, 1}));
}

TEST(ListModel, MovingARowKeepsItsLook)
{
    FileListModel m;
    Add(m, {Make("/m/0"), Make("/m/1"), Make("/m/2")});
    // A look set on row 0 must travel with it when Move takes it to the end.
    m.Entry(0).look.image = 7;
    m.Move(0, 2);
    EXPECT_EQ(Column(m, kColName), (Texts{"1", "2", "0"}));
    EXPECT_EQ(m.Entry(2).look.image, 7);
}

TEST(ListModel, CellColoursKeepEveryCellApartHoweverManyThereAre)
{
    // A fresh set reads the default colour for every cell.
    CellColours c;
    EXPECT_EQ(c.Get(kColName), kDefaultCellColour);
    // -1 sets the whole row, then one cell is set apart from it.
    c.Set(-1, 0xffffff);
    c.Set(kColSize, 0xeeeeee);
    EXPECT_EQ(c.Get(kColSize), 0xeeeeeeu);
    EXPECT_EQ(c.Get(kColName), 0xffffffu);
    // A second and a third cell apart.
    c.Set(kColType, 0xff0000);
    c.Set(kColDate, 0x00ff00);
    EXPECT_EQ(c.Get(kColSize), 0xeeeeeeu);
    EXPECT_EQ(c.Get(kColType), 0xff0000u);
    EXPECT_EQ(c.Get(kColDate), 0x00ff00u);
    EXPECT_EQ(c.Get(kColName), 0xffffffu);
    // The whole row again: nothing stays apart.
    c.Set(-1, 0x123456);
    // After the row is set again, every one of kColumnCount cells reads the row colour.
    for (int col = 0; col < kColumnCount; ++col)
        EXPECT_EQ(c.Get(col), 0x123456u) << col;
    // A cell set back to the row's colour is no longer apart.
    c.Set(kColTitle, 0x654321);
    // Setting Title back to the row colour and then Genre apart checks that Title stays on the row
    // colour.
    c.Set(kColTitle, 0x123456);
    c.Set(kColGenre, 0xabcdef);
    EXPECT_EQ(c.Get(kColTitle), 0x123456u);
    EXPECT_EQ(c.Get(kColGenre), 0xabcdefu);
}

} // namespace
