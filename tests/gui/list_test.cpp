// The file list on the offscreen platform: sorting, colours, columns,
// in-place renaming, the list commands and the status texts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "filelist/ListSummary.h"
#include "gui/list/FileList.h"
#include "gui/list/ReportCtrl.h"

namespace fs = std::filesystem;

namespace {

// A row as a loader makes it: the cells come from the record.
FileRow MakeRow(const std::string& folder, const std::string& name, double sizeMB = 1.0, double seconds = 60.0)
{
    // The path is a plain concatenation, so every folder passed in ends with a slash; the Name and
    // Path columns later read the two parts back. Rows default to 1 MB and 60 s, which the totals
    // and pane texts below add up.
    FileRow r;
    r.path = folder + name;
    r.info.type = AudioFormat::Mp3;
    r.info.sizeMB = sizeMB;
    r.info.duration = seconds;
    return r;
}

// A shown list with its commands; `totals` follow the rows.
struct ListHarness {
    // list is declared before files, so it is built first and destroyed last, outliving the
    // CFileList constructed over it.
    CReportCtrl list;
    CFileList files{&list};

    ListHarness()
    {
        // The size gives every column room, and showing the list makes visualRect, clicks and drag
        // events work on a visible widget.
        list.resize(900, 400);
        list.show();
    }
    void Add(std::vector<FileRow> rows)
    {
        // Totals are added here for each row before the rows go in. Three default rows give 3
        // files, 3.0 MB and 180 s; the removal tests then check how those totals drop.
        for (const FileRow& r : rows) {
            files.Totals().fileCount += 1;
            files.Totals().totalMB += r.info.sizeMB;
            files.Totals().totalSeconds += r.info.duration;
        }
        files.AppendFileRows(std::move(rows));
    }
    std::vector<std::string> Column(int column) const
    {
        // Reads cells in displayed row order, so after a sort or a move it returns the new order.
        std::vector<std::string> out;
        for (int row = 0; row < list.RowCount(); ++row)
            out.push_back(list.CellText(row, column));
        return out;
    }
    void Select(std::initializer_list<int> rows)
    {
        // Every row is unselected first, so each call replaces the selection rather than adding to
        // it, and Select({}) clears it.
        list.SetStatesOfRows(ROW_ANY, ROW_UNSELECTED);
        for (int row : rows)
            list.SetRowStates(row, ROW_SELECTED);
    }
    QColor Back(int row, int column) const
    {
        // Returns the background the model reports for a cell, which is what the colour tests
        // compare.
        return list.Model()->data(list.Model()->index(row, column), Qt::BackgroundRole).value<QColor>();
    }
};

using Names = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Sorting

TEST(ListSort, NameTwiceAscendingThenDescending)
{
    ListHarness h;
    h.Add({MakeRow("/m/", "b.mp3"), MakeRow("/m/", "c.mp3"), MakeRow("/m/", "a.mp3")});
    // The Album key is only a leftover key. Clicking Name makes Name the primary key, ascending. A
    // second click on the same column turns it descending, stored as direction 0.
    h.list.SetSortKeys({{kColAlbum, 1}});
    h.list.OnHeaderClick(kColName);
    EXPECT_EQ(h.Column(kColName), (Names{"a.mp3", "b.mp3", "c.mp3"}));
    h.list.OnHeaderClick(kColName);
    EXPECT_EQ(h.Column(kColName), (Names{"c.mp3", "b.mp3", "a.mp3"}));
    EXPECT_EQ(h.list.SortKeys().front(), (ColumnSortInfo{kColName, 0}));
}

TEST(ListSort, AlbumThenNameMakesNamePrimaryWithItsLastDirection)
{
    ListHarness h;
    std::vector<FileRow> rows;
    for (const auto& [name, album] : {std::pair{"b", "X"}, {"a", "Y"}, {"c", "X"}, {"a", "X"}}) {
        FileRow r = MakeRow("/m/", name);
        r.info.tags.album = album;
        rows.push_back(r);
    }
    h.Add(rows);
    h.list.SetSortKeys({{kColArtist, 1}});
    h.list.OnHeaderClick(kColName); // Name ascending
    h.list.OnHeaderClick(kColName); // Name descending
    h.list.OnHeaderClick(kColAlbum); // Album ascending, Name descending behind it
    h.list.OnHeaderClick(kColName); // Name primary again, still descending
    ASSERT_GE(h.list.SortKeys().size(), 2u);
    // The two newest keys are Name then Album. Name keeps the descending direction it had before
    // Album was clicked.
    EXPECT_EQ(h.list.SortKeys()[0], (ColumnSortInfo{kColName, 0}));
    EXPECT_EQ(h.list.SortKeys()[1], (ColumnSortInfo{kColAlbum, 1}));
    // Every key takes the primary key's direction: the two "a" rows come last, Album descending between them.
    EXPECT_EQ(h.Column(kColName), (Names{"c", "b", "a", "a"}));
    EXPECT_EQ(h.Column(kColAlbum), (Names{"X", "X", "Y", "X"}));
}

TEST(ListSort, NumbersByValueTextsByBytes)
{
    ListHarness h;
    // Durations 00:10:00, 01:00:00 and 00:02:00.
    FileRow big = MakeRow("/m/", "big", 10.2, 600), small = MakeRow("/m/", "small", 9.5, 3600);
    FileRow upper = MakeRow("/m/", "Zed", 11.0, 120);
    h.Add({big, small, upper});
    // Compared as text, "10.2" would come before "9.5", so the order small, big, Zed proves sizes
    // are compared as numbers.
    h.list.OnHeaderClick(kColSize);
    EXPECT_EQ(h.Column(kColName), (Names{"small", "big", "Zed"})) << "9.5 MB before 10.2 MB";
    // By duration: Zed (120 s), big (600 s), small (3600 s).
    h.list.OnHeaderClick(kColDuration);
    EXPECT_EQ(h.Column(kColName), (Names{"Zed", "big", "small"}));
    // "Zed" sorts first because the byte for Z is 0x5A and the byte for b is 0x62.
    h.list.OnHeaderClick(kColName);
    EXPECT_EQ(h.Column(kColName), (Names{"Zed", "big", "small"})) << "upper case before lower case";
}

TEST(ListSort, AtMostSixKeysAndTheSelectionMovesWithItsRows)
{
    ListHarness h;
    h.Add({MakeRow("/m/", "b"), MakeRow("/m/", "c"), MakeRow("/m/", "a")});
    // Eight clicks on different columns leave six keys with the newest click in front, so the two
    // oldest keys are dropped.
    for (int c : {kColArtist, kColAlbum, kColTitle, kColGenre, kColDate, kColComment, kColTrack, kColType})
        h.list.OnHeaderClick(c);
    EXPECT_EQ(h.list.SortKeys().size(), 6u);
    EXPECT_EQ(h.list.SortKeys().front().column, kColType);
    const auto names = h.Column(kColName);
    // c is looked up by name because the earlier sorts leave it at a row the test does not pin
    // down.
    const int c = int(std::find(names.begin(), names.end(), "c") - names.begin());
    h.Select({c});
    h.list.SetRowStates(c, ROW_FOCUSED);
    h.list.SetSortKeys({{kColArtist, 1}});
    // Sorting by Name ascending puts c at row 2. Both its selection and its focus must move with
    // it, and a count of one selected row shows no other row took the state.
    h.list.OnHeaderClick(kColName);
    EXPECT_EQ(h.list.FindNextRow(ROW_SELECTED, -1), 2);
    EXPECT_EQ(h.list.FindNextRow(ROW_FOCUSED, -1), 2);
    EXPECT_EQ(h.list.CountRows(ROW_SELECTED), 1);
}

// ---------------------------------------------------------------------------
// Colours

TEST(ListColours, UnreadableRowsAndTheTintedSortColumn)
{
    ListHarness h;
    FileRow bad = MakeRow("/m/", "c");
    bad.info.unreadable = 1;
    h.Add({MakeRow("/m/", "a"), MakeRow("/m/", "b"), bad});
    // Sorting by Name puts a, b and the unreadable c in rows 0, 1 and 2. Rows 0 and 1 show the
    // even and odd backgrounds, each with its own tinted shade in the sort column.
    h.list.SetSortKeys({{kColTitle, 1}});
    h.list.OnHeaderClick(kColName);
    EXPECT_EQ(h.Back(0, kColName), QColor(247, 248, 253)) << "even row, sort column";
    EXPECT_EQ(h.Back(0, kColArtist), QColor(255, 255, 255));
    EXPECT_EQ(h.Back(1, kColName), QColor(235, 238, 250)) << "odd row, sort column";
    EXPECT_EQ(h.Back(1, kColArtist), QColor(243, 245, 252));
    // The unreadable row has one colour in every column, the sort column included, so it overrides
    // both the tint and the row parity.
    for (int c : {kColName, kColArtist, kColBitrate})
        EXPECT_EQ(h.Back(2, c), QColor(255, 225, 241)) << c;
    const QVariant red = h.list.Model()->data(h.list.Model()->index(2, kColType), Qt::ForegroundRole);
    EXPECT_EQ(red.value<QColor>(), QColor(255, 0, 0)) << "the Type cell of an unreadable file";
    // Without the tint, the sort column of odd row 1 falls back to the plain odd-row colour seen
    // in the Artist column above.
    h.list.RecolorRows(false);
    EXPECT_EQ(h.Back(1, kColName), QColor(243, 245, 252)) << "no tint";
}

// ---------------------------------------------------------------------------
// Columns

TEST(ListColumns, HiddenColumnShownAgainComesLastAndCannotBeWidened)
{
    ListHarness h;
    QHeaderView* header = h.list.horizontalHeader();
    // The width is noted before hiding because showing the column again must restore it.
    const int width = header->sectionSize(kColArtist);
    h.list.ShowColumn(kColArtist, false);
    EXPECT_TRUE(header->isSectionHidden(kColArtist));
    // A hidden column refuses a width change and reports width 0. Its old width is still kept for
    // when it is shown again.
    EXPECT_FALSE(h.list.SetColumnWidth(kColArtist, 300));
    EXPECT_EQ(h.list.ColumnWidth(kColArtist), 0);
    h.list.ShowColumn(kColArtist, true);
    // Showing the column again places it at the last visual position, after all the others, not at
    // its former place.
    EXPECT_EQ(header->visualIndex(kColArtist), kColumnCount - 1) << "after the last column";
    EXPECT_EQ(header->sectionSize(kColArtist), width);
}

TEST(ListColumns, LayoutBytesGoAndComeBack)
{
    QByteArray columns, sort;
    {
        ListHarness h;
        // A Title width, a hidden Genre and two sort keys are stored. They are then read into a
        // fresh list after this one is gone.
        h.list.SetColumnWidth(kColTitle, 222);
        h.list.ShowColumn(kColGenre, false);
        h.list.SetSortKeys({{kColAlbum, 0}, {kColName, 1}});
        columns = h.list.ColumnBytes();
        sort = h.list.SortBytes();
    }
    // Each column takes eight bytes, so the column blob is exactly kColumnCount times eight long.
    ASSERT_EQ(columns.size(), kColumnCount * 8);
    // Little-endian 32-bit values: visible flag and width per column.
    EXPECT_EQ(columns.mid(kColTitle * 8, 8), QByteArray("\x01\0\0\0\xde\0\0\0", 8));
    EXPECT_EQ(columns.mid(kColGenre * 8, 8), QByteArray("\0\0\0\0\x46\0\0\0", 8)) << "hidden, its width kept";
    EXPECT_EQ(sort, QByteArray("\x06\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0", 16));

    ListHarness again;
    again.list.SetColumnsFromBytes(columns);
    again.list.SetSortFromBytes(sort);
    // Restoring brings back the width, the hidden state and both sort keys in order. The column
    // blob written again equals the one that was read.
    EXPECT_EQ(again.list.ColumnWidth(kColTitle), 222);
    EXPECT_FALSE(again.list.IsColumnShown(kColGenre));
    EXPECT_EQ(again.list.ColumnBytes(), columns);
    EXPECT_EQ(again.list.SortKeys(), (std::vector<ColumnSortInfo>{{kColAlbum, 0}, {kColName, 1}}));
    // Nothing stored: one key, Name ascending.
    again.list.SetSortFromBytes({});
    EXPECT_EQ(again.list.SortKeys(), (std::vector<ColumnSortInfo>{{kColName, 1}}));
}

TEST(ListColumns, HeaderMenuListsEveryColumn)
{
    ListHarness h;
    h.list.ShowColumn(kColComment, false);
    // The menu is made without a parent and owned here by the unique_ptr.
    std::unique_ptr<QMenu> menu(h.list.CreateColumnMenu(nullptr));
    QStringList texts;
    int separators = 0;
    // texts gets one entry per action, separators included as "-". An index into texts therefore
    // also indexes menu->actions(), which the trigger below relies on.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            texts << QStringLiteral("-");
            ++separators;
            continue;
        }
        texts << a->text();
        // Name and Path cannot be hidden, so their entries are disabled; every other entry is
        // enabled.
        const bool fixed = a->text() == QStringLiteral("Name") || a->text() == QStringLiteral("Path");
        EXPECT_EQ(a->isEnabled(), !fixed) << a->text().toStdString();
        // The gain columns start hidden, and Status until a batch has ended.
        const bool hidden = a->text() == QStringLiteral("Comment") || a->text().endsWith(QStringLiteral(" Gain")) ||
                            a->text() == QStringLiteral("Status");
        EXPECT_EQ(a->isChecked(), !hidden) << a->text().toStdString();
    }
    // The four separators come before Tag, before Size(MB), before Track Gain and between Album
    // Gain and the last entry, Status.
    EXPECT_EQ(separators, 4);
    EXPECT_EQ(texts[texts.indexOf(QStringLiteral("Track Gain")) - 1], QStringLiteral("-"));
    EXPECT_EQ(texts[texts.size() - 3], QStringLiteral("Album Gain"));
    EXPECT_EQ(texts[texts.size() - 2], QStringLiteral("-"));
    EXPECT_EQ(texts.last(), QStringLiteral("Status"));
    EXPECT_EQ(texts.indexOf(QStringLiteral("-")), texts.indexOf(QStringLiteral("Tag")) - 1) << "before Tag";
    EXPECT_EQ(texts[texts.indexOf(QStringLiteral("Size(MB)")) - 1], QStringLiteral("-"));
    // Triggering the Comment entry shows the column that was hidden above.
    menu->actions()[texts.indexOf(QStringLiteral("Comment"))]->trigger();
    EXPECT_TRUE(h.list.IsColumnShown(kColComment));
}

// ---------------------------------------------------------------------------
// Editing and renaming

struct RenameHarness : ListHarness {
    // Real files back the rows because renaming acts on the disk. Both a.mp3 and c.mp3 exist, so
    // renaming onto c.mp3 collides.
    TempDir dir;
    std::vector<std::pair<int, int>> edits;
    RenameHarness()
    {
        WriteFileBytes(dir.file("a.mp3"), "a");
        WriteFileBytes(dir.file("c.mp3"), "c");
        Add({MakeRow(dir.path() + "/", "a.mp3"), MakeRow(dir.path() + "/", "c.mp3")});
        // Records each cellEdited signal as a (row, column) pair, so tests can count the
        // notifications.
        QObject::connect(&list, &CReportCtrl::cellEdited, [this](int row, int column) {
            edits.push_back({row, column});
        });
        // Row 0 is selected and focused, so RenameFile edits a.mp3.
        Select({0});
        list.SetRowStates(0, ROW_FOCUSED);
    }
    void Type(const QString& text)
    {
        // Selecting everything first makes insert replace the whole text of the edit box instead
        // of adding to it.
        list.EditBox()->selectAll();
        list.EditBox()->insert(text);
    }
    void Key(Qt::Key key) { QTest::keyClick(list.EditBox(), key); }
};

TEST(ListEdit, EnterWithoutAChangeSendsNothing)
{
    RenameHarness h;
    // Only the stem is preselected, so typing keeps the extension. Return with the text unchanged
    // closes the edit and emits no cellEdited.
    h.files.RenameFile();
    ASSERT_TRUE(h.list.IsEditing());
    EXPECT_EQ(h.list.EditBox()->selectedText(), QStringLiteral("a")) << "the name without its extension";
    h.Key(Qt::Key_Return);
    EXPECT_FALSE(h.list.IsEditing());
    EXPECT_TRUE(h.edits.empty());
}

TEST(ListEdit, RenamingChangesTheFileAndSendsOneNotification)
{
    RenameHarness h;
    BoxCatcher boxes;
    h.files.RenameFile();
    h.Type(QStringLiteral("b.mp3"));
    // The keypad Enter commits like Return. Exactly one cellEdited arrives for row 0, Name, and
    // the file is renamed on disk.
    h.Key(Qt::Key_Enter);
    ASSERT_EQ(h.edits.size(), 1u);
    EXPECT_EQ(h.edits[0], std::make_pair(0, int(kColName)));
    EXPECT_EQ(h.list.CellText(0, kColName), "b.mp3");
    EXPECT_TRUE(FileExists(h.dir.file("b.mp3")));
    EXPECT_FALSE(FileExists(h.dir.file("a.mp3")));
    EXPECT_TRUE(boxes.Boxes().isEmpty());
}

TEST(ListEdit, RenamingOntoAnExistingFileFailsAndRestoresTheName)
{
    RenameHarness h;
    BoxCatcher boxes;
    h.files.RenameFile();
    // c.mp3 already exists, so the rename fails. A box without an icon appears, the cell goes back
    // to a.mp3, and c.mp3 keeps its content.
    h.Type(QStringLiteral("c.mp3"));
    h.Key(Qt::Key_Return);
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("Fail to Rename File!"));
    EXPECT_EQ(boxes.Boxes()[0].icon, int(QMessageBox::NoIcon));
    EXPECT_EQ(h.list.CellText(0, kColName), "a.mp3");
    EXPECT_EQ(ReadFileBytes(h.dir.file("c.mp3")), std::vector<unsigned char>{'c'}) << "never replaced";
    EXPECT_TRUE(FileExists(h.dir.file("a.mp3")));
}

TEST(ListEdit, EscapeDiscardsAndDownOnTheLastRowWraps)
{
    RenameHarness h;
    h.list.BeginCellEdit(1, kColName);
    h.Type(QStringLiteral("typed"));
    // Escape drops the typed text: the cell keeps c.mp3 and no cellEdited is sent.
    h.Key(Qt::Key_Escape);
    EXPECT_EQ(h.list.CellText(1, kColName), "c.mp3");
    EXPECT_TRUE(h.edits.empty());

    h.list.BeginCellEdit(1, kColName);
    // Down on the last of the two rows moves the open edit to row 0. The selection follows, so
    // exactly one row stays selected, and Up goes back to row 1.
    h.Key(Qt::Key_Down);
    EXPECT_TRUE(h.list.IsEditing());
    EXPECT_EQ(h.list.EditRow(), 0) << "from the last row to the first";
    EXPECT_EQ(h.list.CountRows(ROW_SELECTED), 1);
    h.Key(Qt::Key_Up);
    EXPECT_EQ(h.list.EditRow(), 1);
    h.Key(Qt::Key_Escape);
}

TEST(ListEdit, AClickOnTheSelectedRowStartsTheEdit)
{
    RenameHarness h;
    // A click on the Name cell of the already selected row 0 starts editing only after a delay,
    // hence the wait. The edit is then cancelled.
    const QRect cell = h.list.visualRect(h.list.Model()->index(0, kColName));
    QTest::mouseClick(h.list.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(WaitFor([&] { return h.list.IsEditing(); }, 3000));
    h.Key(Qt::Key_Escape);
    // A click on another row only selects it.
    const QRect other = h.list.visualRect(h.list.Model()->index(1, kColName));
    QTest::mouseClick(h.list.viewport(), Qt::LeftButton, {}, other.center());
    // Waiting past the double-click interval gives any delayed edit time to start. A click on the
    // unselected row 1 must only select it.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_FALSE(h.list.IsEditing());
    EXPECT_EQ(h.list.FindNextRow(ROW_SELECTED, -1), 1);
}

// ---------------------------------------------------------------------------
// Commands and status texts

// Paths are compared byte for byte: on Linux "/c/A/X.MP3" is another file
// than "/c/a/x.mp3", and only the second "/c/a/x.mp3" goes.
TEST(ListCommands, RemoveDuplicatesKeepsTheFirstOfEachPath)
{
    ListHarness h;
    h.Add({MakeRow("/c/a/", "x.mp3", 1.0, 10), MakeRow("/c/A/", "X.MP3", 2.0, 20), MakeRow("/c/a/", "y.mp3", 4.0, 40),
           MakeRow("/c/a/", "x.mp3", 8.0, 80)});
    // The first and fourth rows share /c/a/x.mp3, so the later one goes while the upper-case path
    // stays as a different file. Its 8 MB and 80 s leave the totals: 1 + 2 + 4 = 7 MB and 10 + 20
    // + 40 = 70 s, shown as 00:01:10.
    h.files.RemoveDuplicates();
    EXPECT_EQ(h.Column(kColName), (Names{"x.mp3", "X.MP3", "y.mp3"}));
    EXPECT_EQ(h.Column(kColPath), (Names{"/c/a/", "/c/A/", "/c/a/"}));
    EXPECT_EQ(h.files.Totals().fileCount, 3);
    EXPECT_DOUBLE_EQ(h.files.Totals().totalMB, 7.0);
    EXPECT_DOUBLE_EQ(h.files.Totals().totalSeconds, 70.0);
    EXPECT_EQ(h.files.PaneText(CFileList::kListPane), QStringLiteral("3 file(s)   7.00 MB   00:01:10"));
}

TEST(ListCommands, MovesTakeOnlyTheFirstSelectedRow)
{
    ListHarness h;
    h.Add({MakeRow("/m/", "0"), MakeRow("/m/", "1"), MakeRow("/m/", "2"), MakeRow("/m/", "3"), MakeRow("/m/", "4"),
           MakeRow("/m/", "5")});
    h.Select({2, 5});
    // With rows 2 and 5 selected, only row 2 moves, swapping with row 3 and keeping its selection
    // there.
    h.files.MoveDown();
    EXPECT_EQ(h.Column(kColName), (Names{"0", "1", "3", "2", "4", "5"}));
    EXPECT_EQ(h.list.FindNextRow(ROW_SELECTED, -1), 3) << "the row keeps its selection";
    h.Select({0});
    // Row 0 is already at the top, so moving it up changes nothing. It then goes to the bottom and
    // back to the top.
    h.files.MoveUp();
    EXPECT_EQ(h.Column(kColName), (Names{"0", "1", "3", "2", "4", "5"}));
    h.files.MoveToBottom();
    EXPECT_EQ(h.Column(kColName), (Names{"1", "3", "2", "4", "5", "0"}));
    h.files.MoveToTop();
    EXPECT_EQ(h.Column(kColName), (Names{"0", "1", "3", "2", "4", "5"}));
}

TEST(ListCommands, SelectNext)
{
    ListHarness h;
    h.files.SelectNext(); // an empty list: nothing happens
    h.Add({MakeRow("/m/", "0"), MakeRow("/m/", "1"), MakeRow("/m/", "2")});
    h.Select({2});
    // After the last row comes the first, and the focus moves with the selection.
    h.files.SelectNext();
    EXPECT_EQ(h.list.FindNextRow(ROW_SELECTED, -1), 0) << "after the last row, the first";
    EXPECT_EQ(h.list.FindNextRow(ROW_FOCUSED, -1), 0);
    h.files.SelectNext();
    EXPECT_EQ(h.list.FindNextRow(ROW_SELECTED, -1), 1);
    h.Select({0, 1, 2});
    // With all three rows selected, a single selected row 0 results. The selection pane then shows
    // that row's default 1 MB and 60 s.
    h.files.SelectNext();
    EXPECT_EQ(h.list.CountRows(ROW_SELECTED), 1);
    EXPECT_EQ(h.list.FindNextRow(ROW_SELECTED, -1), 0);
    EXPECT_EQ(h.files.PaneText(CFileList::kSelectionPane), QStringLiteral("1 file(s) selected, 1.00 MB   00:01:00"));
}

TEST(ListCommands, DeleteFilesAsksAndNoLeavesEverything)
{
    TempDir dir;
    WriteFileBytes(dir.file("a.mp3"), "a");
    WriteFileBytes(dir.file("b.mp3"), "b");
    ListHarness h;
    h.Add({MakeRow(dir.path() + "/", "a.mp3"), MakeRow(dir.path() + "/", "b.mp3")});
    {
        BoxCatcher boxes;
        // With no row selected, the command only warns, in a box titled Confirmation.
        h.files.DeleteFiles();
        ASSERT_EQ(boxes.Boxes().size(), 1);
        EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("Please select ONE file First!"));
        EXPECT_EQ(boxes.Boxes()[0].title, QStringLiteral("Confirmation"));
        EXPECT_EQ(boxes.Boxes()[0].icon, int(QMessageBox::Warning));
    }
    h.Select({1});
    {
        // Enter alone deletes nothing; the question names what would go.
        BoxCatcher byDefault;
        // The question's default button is No. Taking it leaves both the row and the file, and the
        // box's details name the path that would be deleted.
        h.files.DeleteFiles();
        ASSERT_EQ(byDefault.Boxes().size(), 1);
        EXPECT_EQ(byDefault.Boxes()[0].text, QStringLiteral("Permanently Delete the File(s), Are You Sure?"));
        EXPECT_EQ(byDefault.Boxes()[0].details, QString::fromStdString(dir.file("b.mp3")));
        EXPECT_EQ(byDefault.Boxes()[0].defaultButton, int(QMessageBox::No));
        EXPECT_EQ(h.list.RowCount(), 2);
        EXPECT_TRUE(FileExists(dir.file("b.mp3")));
    }
    // Answering Yes deletes the selected file from disk and removes its row. The totals fall from
    // 2 files to 1.
    BoxCatcher yes(QMessageBox::Yes);
    h.files.DeleteFiles();
    EXPECT_EQ(h.Column(kColName), (Names{"a.mp3"}));
    EXPECT_FALSE(FileExists(dir.file("b.mp3")));
    EXPECT_TRUE(FileExists(dir.file("a.mp3")));
    EXPECT_EQ(h.files.Totals().fileCount, 1);
}

// A file that will not go keeps its row, and the user is told which and why.
TEST(ListCommands, DeleteFilesKeepsTheRowOfAFileThatWouldNotGo)
{
    TempDir dir;
    WriteFileBytes(dir.file("a.mp3"), "a");
    fs::create_directories(dir.file("stuck.mp3")); // unlink() refuses a folder, even for root
    ListHarness h;
    h.Add({MakeRow(dir.path() + "/", "a.mp3"), MakeRow(dir.path() + "/", "stuck.mp3")});
    h.Select({0, 1});
    BoxCatcher yes(QMessageBox::Yes);
    // Yes answers the question. a.mp3 goes, and a second box lists the folder's path with the
    // system's reason. The folder's row stays, and the count ends at 1.
    h.files.DeleteFiles();
    EXPECT_EQ(h.Column(kColName), (Names{"stuck.mp3"}));
    EXPECT_FALSE(FileExists(dir.file("a.mp3")));
    ASSERT_EQ(yes.Boxes().size(), 2);
    EXPECT_EQ(yes.Boxes()[1].text, QStringLiteral("Could not delete these files:"));
    EXPECT_EQ(yes.Boxes()[1].details, QString::fromStdString(dir.file("stuck.mp3") + ": Is a directory"));
    EXPECT_EQ(h.files.Totals().fileCount, 1);
}

TEST(ListCommands, RemoveDeadTakesExactlyTheFilesGoneOutside)
{
    TempDir dir;
    ListHarness h;
    std::vector<FileRow> rows;
    for (const char* n : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) {
        WriteFileBytes(dir.file(n), "x");
        rows.push_back(MakeRow(dir.path() + "/", n));
    }
    h.Add(rows);
    // Two files are removed behind the list's back. RemoveDead drops exactly those rows and leaves
    // 2 rows of 1 MB and 60 s each, shown as 2.00 MB and 00:02:00.
    fs::remove(dir.file("b.mp3"));
    fs::remove(dir.file("d.mp3"));
    h.files.RemoveDead();
    EXPECT_EQ(h.Column(kColName), (Names{"a.mp3", "c.mp3"}));
    EXPECT_EQ(h.files.Totals().fileCount, 2);
    EXPECT_EQ(h.files.PaneText(CFileList::kListPane), QStringLiteral("2 file(s)   2.00 MB   00:02:00"));
}

TEST(ListCommands, OpenOnAFileGoneOffersItsRemoval)
{
    TempDir dir;
    ListHarness h;
    h.Add({MakeRow(dir.path() + "/", "gone.mp3")});
    // Setting the list text first shows that removing a row through Open leaves the text at the
    // old count.
    h.files.ShowListSummary();
    h.Select({0});
    BoxCatcher yes(QMessageBox::Yes);
    // The file was never written to disk, so Open offers to remove it, and the Yes answer takes
    // its row away.
    h.files.Open();
    ASSERT_EQ(yes.Boxes().size(), 1);
    EXPECT_EQ(yes.Boxes()[0].text, QStringLiteral("File NOT Found!  Remove It from the List?"));
    EXPECT_EQ(h.list.RowCount(), 0);
    EXPECT_EQ(h.files.PaneText(CFileList::kListPane), QStringLiteral("1 file(s)   1.00 MB   00:01:00"))
        << "the list text waits for the next refresh";
}

TEST(ListCommands, NothingMovesOrGoesWhileALoadingRunFillsRows)
{
    ListHarness h;
    h.Add({MakeRow("/m/", "0"), MakeRow("/m/", "1")});
    h.Select({0});
    // While loading, moving, removing, removing all and renaming are all ignored, and no edit
    // opens. Once loading ends, RemoveSelected works again.
    h.files.SetLoading(true);
    h.files.MoveDown();
    h.files.RemoveSelected();
    h.files.RemoveAll();
    h.files.RenameFile();
    EXPECT_EQ(h.Column(kColName), (Names{"0", "1"}));
    EXPECT_FALSE(h.list.IsEditing());
    h.files.SetLoading(false);
    h.files.RemoveSelected();
    EXPECT_EQ(h.Column(kColName), (Names{"1"}));
}

TEST(ListCommands, TheListRefusesItsOwnDrags)
{
    ListHarness h;
    QMimeData own;
    own.setUrls({QUrl::fromLocalFile(QStringLiteral("/m/a.mp3"))});
    // The private format marks a drag that started in this list. Such a drag is refused on enter
    // even though it carries file URLs, while the same URLs without the marker are accepted.
    own.setData(CReportCtrl::PrivateDragFormat(), QByteArray(1, '\1'));
    QDragEnterEvent ownEnter(QPoint(10, 10), Qt::CopyAction, &own, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.list.viewport(), &ownEnter);
    EXPECT_FALSE(ownEnter.isAccepted());
    QMimeData other;
    other.setUrls({QUrl::fromLocalFile(QStringLiteral("/m/a.mp3"))});
    QDragEnterEvent otherEnter(QPoint(10, 10), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h.list.viewport(), &otherEnter);
    EXPECT_TRUE(otherEnter.isAccepted());
}

TEST(ListCommands, ADragThatMovedFilesAwayTakesTheirRows)
{
    TempDir dir;
    WriteFileBytes(dir.file("a.mp3"), "a");
    WriteFileBytes(dir.file("b.mp3"), "b");
    ListHarness h;
    h.Add({MakeRow(dir.path() + "/", "a.mp3"), MakeRow(dir.path() + "/", "b.mp3")});
    h.Select({0, 1});
    // A drag ended with a copy keeps every row. After a drag ends with IgnoreAction, the selected
    // row whose file is gone is removed and the row still on disk stays.
    emit h.list.dragEnded(Qt::CopyAction);
    EXPECT_EQ(h.list.RowCount(), 2) << "a copy changes nothing";
    fs::remove(dir.file("b.mp3")); // the target took it away
    emit h.list.dragEnded(Qt::IgnoreAction);
    EXPECT_EQ(h.Column(kColName), (Names{"a.mp3"}));
    EXPECT_EQ(h.files.Totals().fileCount, 1);
}

TEST(ListSummaries, TextsOfTheList)
{
    FileTotals totals;
    // With zero files the text is just No file, with no size or time.
    EXPECT_EQ(ListSummaryText(totals), "No file");
    // 3 * 60.6 = 181.8 s is shown as 00:03:01, so the fraction of a second is dropped rather than
    // rounded.
    totals = {3, 3.0, 3 * 60.6};
    EXPECT_EQ(ListSummaryText(totals), "3 file(s)   3.00 MB   00:03:01");
    // 360000 s is 100 hours, shown as 100:00:00: the hours field neither wraps at 24 nor is cut to
    // two digits.
    totals = {1, 0.5, 360000.0};
    EXPECT_EQ(ListSummaryText(totals), "1 file(s)   0.50 MB   100:00:00");
    SelectionTotals selection;
    EXPECT_EQ(SelectionSummaryText(selection), "No file selected");
    selection = {2, 2.0, 2 * 60.6};
    EXPECT_EQ(SelectionSummaryText(selection), "2 file(s) selected, 2.00 MB   00:02:01");
}

TEST(ListSummaries, SelectionChangesRefreshTheSelectionText)
{
    ListHarness h;
    h.Add({MakeRow("/m/", "a", 1.0, 60.6), MakeRow("/m/", "b", 1.0, 60.6), MakeRow("/m/", "c", 1.0, 60.6)});
    h.files.SelectAll();
    EXPECT_EQ(h.files.PaneText(CFileList::kSelectionPane), QStringLiteral("3 file(s) selected, 3.00 MB   00:03:01"));
    // Changing a row's state directly also refreshes the selection text. It drops to 2 rows, 2 MB
    // and 121.2 s, shown as 00:02:01.
    h.list.SetRowStates(0, ROW_UNSELECTED); // a click would do the same
    EXPECT_EQ(h.files.PaneText(CFileList::kSelectionPane), QStringLiteral("2 file(s) selected, 2.00 MB   00:02:01"));
    h.files.SelectNone();
    EXPECT_EQ(h.files.PaneText(CFileList::kSelectionPane), QStringLiteral("No file selected"));
}

TEST(ListHint, TheTextChangesEverySixSeconds)
{
    // The expectations fit ten texts shown for 6000 units each. 5999 still gives the first, 6000
    // the second and 9 * 6000 the last, and 10 * 6000 wraps back to the first.
    EXPECT_EQ(CReportCtrl::EmptyHintText(0), QStringLiteral("Drag & Drop files and folders here"));
    EXPECT_EQ(CReportCtrl::EmptyHintText(5999), QStringLiteral("Drag & Drop files and folders here"));
    EXPECT_EQ(CReportCtrl::EmptyHintText(6000),
              QStringLiteral("Add files by clicking the \"Add Files\" toolbar button"));
    EXPECT_EQ(CReportCtrl::EmptyHintText(9 * 6000),
              QStringLiteral("Right click the column header and click the floating popup menu to show/hide columns"));
    EXPECT_EQ(CReportCtrl::EmptyHintText(10 * 6000), CReportCtrl::EmptyHintText(0));
    // Linux has file managers, not Windows Explorer.
    EXPECT_EQ(CReportCtrl::EmptyHintText(6 * 6000),
              QStringLiteral("You can drag & drop files in the file list to your file manager to copy these files"));
}

} // namespace
