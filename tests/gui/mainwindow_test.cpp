// The main window on the offscreen platform: its menus and keys, the format
// switch, the loading runs (tree, pickers, drops, Cancel), Convert end to
// end, the options, one copy per user, and what survives a restart.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "base/Files.h"
#include "engine/EngineObjects.h"
#include "engine/wma/CodecBox.h"
#include "engine/wma/WmaFormats.h"
#include "gui/GuiPlatform.h"
#include "gui/list/FileList.h"
#include "gui/list/ReportCtrl.h"
#include "gui/main/Commands.h"
#include "gui/main/Processing.h"
#include "gui/main/SingleInstance.h"
#include "gui/main/TarnApp.h"
#include "gui/main/TarnDlg.h"
#include "gui/main/TarnHooks.h"
#include "gui/main/ToolbarIcons.h"
#include "gui/options/OptionsDlg.h"
#include "gui/tree/FileTreeCtrl.h"
#include "gui/widgets/SSplitter.h"
#include "filelist/FolderScan.h"
#include "settings/AppSettings.h"
#include "settings/IniFile.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the window's file and folder pickers, its query of held keys and its URL opener,
// so tests set the answers beforehand and read back what was asked.
class FakeHooks : public CTarnHooks {
public:
    // Returned as-is by ChooseFiles; each Add File(s) run lists exactly these paths.
    QStringList files;
    // Returned by ChooseFolder; left empty it reads as a cancelled picker, as the Add test
    // expects.
    QString folder;
    // Reported to the window as the keys held; SelectFolder and ClickSibling set it before
    // changing the tree, so the run begun by that change sees Shift or Ctrl.
    Qt::KeyboardModifiers modifiers;
    // Each URL the window asked to open, in order; the F1 test reads the help page from here.
    QList<QUrl> opened;
    // The filter and the title of the last picker shown, checked against the window's exact texts.
    QString lastFilter, lastTitle;
    int pickerCalls = 0;

    QStringList ChooseFiles(QWidget*, const QString& filter) override
    {
        ++pickerCalls;
        lastFilter = filter;
        return files;
    }
    QString ChooseFolder(QWidget*, const QString& title) override
    {
        ++pickerCalls;
        lastTitle = title;
        return folder;
    }
    Qt::KeyboardModifiers Modifiers() override { return modifiers; }
    // Records the URL and reports success, so nothing is actually opened during a test.
    bool OpenUrl(const QUrl& url) override
    {
        opened << url;
        return true;
    }
};

// Copies a named fixture to `to`; std::filesystem::copy_file with default options fails if the
// target already exists, so each name is used once per folder.
void Copy(const std::string& fixture, const std::string& to) { fs::copy_file(Fixture(fixture), to); }

// A main window over a private data folder, shown and ready.
struct MainHarness {
    // Declared first because `store` below is built from its path; members are built in
    // declaration order.
    TempDir data;
    GuiPlatform platform;
    // Settings are read from and written to the private data folder, never the user's own.
    SettingsStore store{platform, data.path()};
    EngineObjects engine;
    FakeHooks hooks;
    // Declared after engine, store and hooks, so it is destroyed before them, after the destructor
    // body has run OnClose.
    std::unique_ptr<CTarnDlg> window;
    // A running count of loadingFinished signals over the harness's life, so WaitRun targets are
    // absolute counts, not increments.
    int finishedRuns = 0;

    // `tweak` runs after StartUp, so its values override whatever was loaded and are what the
    // window reads when it is built; `fresh` false skips ResetProfileStore.
    explicit MainHarness(const std::function<void(AppSettings&)>& tweak = {}, bool fresh = true)
    {
        if (fresh)
            ResetProfileStore();
        store.StartUp();
        if (tweak)
            tweak(store.settings);
        // The profile file is loaded into the engine's formats before the window is built over
        // that engine.
        WmaWriter(engine.formats).LoadProfileFile(WAVORIN_PROFILE_SOURCE);
        window = std::make_unique<CTarnDlg>(engine, store, platform, &hooks);
        window->SetWmaProfileFile(WAVORIN_PROFILE_SOURCE);
        // Not about hanging mounts: a busy test machine may take over the
        // tree's one second to list a temporary folder.
        window->Tree()->SetWaitMs(10000);
        // Connected before Initialize, so a run that Initialize itself begins is counted too.
        QObject::connect(window.get(), &CTarnDlg::loadingFinished, [this] { ++finishedRuns; });
        window->Initialize();
        window->show();
        // Waits for the offscreen window to be exposed, so geometry, focus and key tests act on a
        // mapped window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Runs the window's close steps before the unique_ptr destroys it; the ClosingTwice test shows
    // a second OnClose does nothing, so tests that closed the window already are fine.
    ~MainHarness()
    {
        if (window)
            window->OnClose();
    }

    CReportCtrl* List() const { return window->List(); }
    // Waits until `runs` loading runs have ended and no other follows.
    // (Going to a folder in the tree passes its parents, each a run of its own.)
    bool WaitRun(int runs = 1, int ms = 10000)
    {
        // Example: after one run, a second Add calls WaitRun(2), which needs finishedRuns at least
        // 2 and no run still active.
        const int target = runs;
        // Returns false on timeout; callers wrap it in ASSERT_TRUE so a hung run ends the test.
        return WaitFor([&] { return finishedRuns >= target && !window->LoadingActive(); }, ms);
    }
    // The progress window is not modal: waits until it has closed.
    bool WaitConverted(int ms = 120000)
    {
        // Converting() turns false once the progress window has closed; two minutes allow for real
        // encodes.
        return WaitFor([&] { return !window->Converting(); }, ms);
    }
    bool WaitIdle(int ms = 10000)
    {
        // Ignores the run count; used where the number of runs a change begins is not fixed, as
        // with modifier clicks.
        return WaitFor([&] { return !window->LoadingActive(); }, ms);
    }
    QStringList Names() const
    {
        QStringList out;
        // Reads the Name column in display order, so comparing against a list checks order as well
        // as contents.
        for (int r = 0; r < List()->RowCount(); ++r)
            out << QString::fromStdString(List()->CellText(r, kColName));
        return out;
    }
    void SelectFolder(const std::string& folder, Qt::KeyboardModifiers mods = {})
    {
        // Set before the selection changes, because the window asks the hooks for the held keys
        // when it reacts to the new folder.
        hooks.modifiers = mods;
        window->Tree()->SetSelectedPath(QString::fromStdString(folder));
    }
    // Makes the folder `name` beside the selected one current, as a click does.
    void ClickSibling(const QString& name, Qt::KeyboardModifiers mods)
    {
        // Moving the current item one step sideways begins a single run, unlike SetSelectedPath,
        // which passes the folders above.
        QTreeWidgetItem* current = window->Tree()->currentItem();
        // Needs a selected folder that has a parent; a top-level item has no siblings to search.
        ASSERT_TRUE(current && current->parent());
        QTreeWidgetItem* parent = current->parent();
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == name) {
                hooks.modifiers = mods;
                window->Tree()->setCurrentItem(parent->child(i));
                return;
            }
        // Reached only when no child of the parent has that text; the test fails without changing
        // the selection.
        FAIL() << "no folder " << name.toStdString() << " beside the selected one";
    }
};

// Separators become "-" so an expected list shows the menu's layout; item texts keep their tab and
// key text.
QStringList ActionTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

// Pins the exact top-level menus, every item with its key text, both popups, and nine toolbar
// buttons with their tooltips and 48×48 icons.
TEST(MainWindow, MenusCarryEveryCommandWithItsKeyAndTheHelpMenuHasNoFormat)
{
    MainHarness h;
    QStringList titles;
    for (QAction* a : h.window->menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&View", "&Operation", "&Help"}));

    EXPECT_EQ(ActionTexts(h.window->TopMenu("File")),
              QStringList({"Add File(s)\tF6", "Add Folder excluding Subfolders\tF7",
                           "Add Folder including Subfolders\tF8", "-", "Exit"}));
    EXPECT_EQ(ActionTexts(h.window->TopMenu("Edit")),
              QStringList({"Open", "Open Containing Folder", "Rename File\tF2", "-", "Select All\tCtrl+A",
                           "Select None", "Reverse Select", "Select Next", "Select Failed", "-", "Move Up\tCtrl+Up",
                           "Move Down\tCtrl+Down", "Move to Top\tCtrl+Shift+Up", "Move to Bottom\tCtrl+Shift+Down",
                           "-", "Remove Selected\tDel", "Remove Dead", "Remove Duplicates", "Remove All",
                           "Delete Files\tShift+Del", "-", "Properties"}));
    EXPECT_EQ(ActionTexts(h.window->TopMenu("View")), QStringList({"Show/Hide Folder Tree\tF9"}));
    EXPECT_EQ(ActionTexts(h.window->TopMenu("Operation")), QStringList({"Convert\tF3", "-", "Options\tCtrl+O"}));
    const QStringList help = ActionTexts(h.window->TopMenu("Help"));
    EXPECT_EQ(help, QStringList({"Help Content\tF1", "-", "Download", "Support", "-", "About"}));
    // Checked on its own so the test names Format's absence from Help even if the full list
    // changes.
    EXPECT_FALSE(help.contains("Format"));

    QStringList list = ActionTexts(h.window->ListPopup());
    // Only the first four items of the list popup are pinned.
    EXPECT_EQ(list.mid(0, 4), QStringList({"Convert Selected\tShift+F3", "Convert Failed Again", "-", "Open"}));
    // The default action is the one drawn in bold, here Convert Selected.
    EXPECT_EQ(h.window->ListPopup()->defaultAction()->text(), QStringLiteral("Convert Selected\tShift+F3"));
    EXPECT_EQ(ActionTexts(h.window->TreePopup()),
              QStringList({"Show/Hide Folder Tree\tF9", "-", "Refresh\tF5", "Go Up", "Go Back", "Go Forward",
                           "Expand Folder", "-", "Open", "Create Folder", "Rename", "Delete", "Properties"}));

    // Nine toolbar buttons, each with its prompt as tooltip.
    const QStringList tips = {"Add audio files to the current file list",
                              "Add folder excluding subfolders to current file list",
                              "Add folder including subfolders to current file list",
                              "Quickly set the output format",
                              "Convert the files in the list",
                              "Open the option dialog",
                              "Download Wavorin from its home page",
                              "Launch the help of Wavorin",
                              "About Wavorin"};
    // Indexes 0 to 8 must each exist with its tooltip; index 9 must be null, so there are exactly
    // nine buttons.
    for (int i = 0; i < 9; ++i) {
        ASSERT_NE(h.window->ToolButton(i), nullptr) << i;
        EXPECT_EQ(h.window->ToolButton(i)->toolTip(), tips[i]) << i;
        EXPECT_EQ(h.window->ToolButton(i)->iconSize(), QSize(48, 48));
    }
    EXPECT_EQ(h.window->ToolButton(9), nullptr);
}

// The keys bound to commands are the keys their menu items show: both come
// from the one command table, and every key text names a real key.
TEST(MainWindow, EveryKeyAMenuShowsIsBoundToItsCommand)
{
    // One entry per key binding; the count pins seventeen.
    const std::vector<Accelerator> keys = AcceleratorTable();
    EXPECT_EQ(keys.size(), 17u);
    for (const Accelerator& a : keys) {
        const CommandInfo* command = FindCommand(a.id);
        ASSERT_NE(command, nullptr) << a.id;
        // Each binding is a single key combination, never a chord of several.
        ASSERT_EQ(a.key.count(), 1) << command->key;
        // A key text that Qt cannot parse would yield Qt::Key_unknown here.
        EXPECT_NE(a.key[0].key(), Qt::Key_unknown) << command->key;
        // Converting the binding back to portable text must give the command's own key text, so
        // the key bound and the key shown cannot differ.
        EXPECT_EQ(a.key.toString(QKeySequence::PortableText), QString::fromLatin1(command->key));
        // The menu item's text ends with a tab and the same key text, as the menus above show.
        EXPECT_TRUE(MenuItemText(a.id).endsWith(QLatin1Char('\t') + QString::fromLatin1(command->key)));
    }
    // Linear search over the table for one combination; 0 means no command is bound to it.
    const auto bound = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        for (const Accelerator& a : keys)
            if (a.key == QKeySequence(QKeyCombination(modifiers, key)))
                return a.id;
        return 0;
    };
    EXPECT_EQ(bound(Qt::Key_Delete, Qt::NoModifier), ID_LIST_REMOVE_SELECTED);
    EXPECT_EQ(bound(Qt::Key_Delete, Qt::ShiftModifier), ID_LIST_DELETE_FILES);
    EXPECT_EQ(bound(Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier), ID_LIST_MOVE_TOP);
    EXPECT_EQ(bound(Qt::Key_F3, Qt::ShiftModifier), ID_CONVERT_SELECTED);
    // F10 stays unbound so it reaches the menu bar, as MenusOpenFromTheKeyboard expects.
    EXPECT_EQ(bound(Qt::Key_F10, Qt::NoModifier), 0) << "F10 is the menu bar's";
}

TEST(MainWindow, AcceleratorsWorkWhicheverChildHasTheFocus)
{
    TempDir music;
    for (const char* n : {"a.mp3", "b.mp3", "c.mp3"})
        Copy("tiny44k_1s.mp3", music.file(n));
    MainHarness h;
    // F7's picker returns this folder; its three files are all at the top level.
    h.hooks.folder = QString::fromStdString(music.path());
    // The focus is put on the list to show that window keys work from a child.
    h.List()->setFocus();
    // F7 is sent to the window itself; the key is handled whichever child holds the focus.
    QTest::keyClick(h.window.get(), Qt::Key_F7); // Add Folder excluding Subfolders
    ASSERT_TRUE(h.WaitRun());
    EXPECT_EQ(h.hooks.lastTitle, QStringLiteral("Add a Folder excluding sub-folders"));
    ASSERT_EQ(h.List()->RowCount(), 3);

    // Ctrl+A is sent to the list, and the selection pane is updated from it.
    QTest::keyClick(h.List(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(h.List()->CountRows(ROW_SELECTED), 3);
    // Only the count part of the selection pane is compared.
    EXPECT_EQ(h.window->Pane(1)->text().left(19), QStringLiteral("3 file(s) selected,"));

    // Delete removes the three selected rows from the list; files on disk are left alone
    // (Shift+Del is Delete Files).
    QTest::keyClick(h.List(), Qt::Key_Delete); // Remove Selected
    EXPECT_EQ(h.List()->RowCount(), 0);

    // F9 hides the tree and shows it again; the View item's check follows.
    h.window->Tree()->setFocus();
    QTest::keyClick(h.window->Tree(), Qt::Key_F9);
    EXPECT_FALSE(h.window->IsTreeShown());
    // The View menu's check mark is refreshed when the menu is about to show, so the test emits
    // that signal rather than opening the menu.
    emit h.window->TopMenu("View")->aboutToShow();
    EXPECT_FALSE(h.window->MenuAction(ID_SHOW_TREE)->isChecked());
    // F9 is now sent to the list, the tree being hidden and unable to take the key.
    QTest::keyClick(h.List(), Qt::Key_F9);
    EXPECT_TRUE(h.window->IsTreeShown());
    emit h.window->TopMenu("View")->aboutToShow();
    EXPECT_TRUE(h.window->MenuAction(ID_SHOW_TREE)->isChecked());

    // F1 opens the help page; Esc and Enter leave the window alone.
    QTest::keyClick(h.List(), Qt::Key_F1);
    // F1 opens exactly one URL: a local file named Help.html that exists on disk.
    ASSERT_EQ(h.hooks.opened.size(), 1);
    EXPECT_TRUE(h.hooks.opened[0].toLocalFile().endsWith("/Help.html"));
    EXPECT_TRUE(QFileInfo::exists(h.hooks.opened[0].toLocalFile()));
    // Neither Esc nor Return may close or hide the main window.
    QTest::keyClick(h.List(), Qt::Key_Escape);
    QTest::keyClick(h.List(), Qt::Key_Return);
    EXPECT_TRUE(h.window->isVisible());
}

TEST(MainWindow, FormatPopupSwitchesTheSummaryTheButtonImageAndTheCheckMarks)
{
    MainHarness h;
    // The summary pane with fresh settings; its tooltip carries the same text in case the pane is
    // too narrow.
    EXPECT_EQ(h.window->Pane(2)->text(), QStringLiteral("  MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel;"));
    EXPECT_EQ(h.window->Pane(2)->toolTip(), h.window->Pane(2)->text());
    // Each output format pins its own button image index; 3 here is compared again after switching
    // back.
    EXPECT_EQ(h.window->FormatButtonImage(), 3);

    // The Format button opens the popup below itself.
    h.window->ToolButton(3)->click();
    QMenu* popup = h.window->FormatPopup();
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }));
    // The popup's top-left is the button's bottom-left corner in screen coordinates.
    const QPoint below = h.window->ToolButton(3)->mapToGlobal(QPoint(0, h.window->ToolButton(3)->height()));
    EXPECT_EQ(popup->geometry().topLeft(), below);
    // Index 2 of the actions is the separator, so the formats after it start at index 3.
    EXPECT_EQ(ActionTexts(popup), QStringList({"MP3", "WMA", "-", "FLAC", "Opus", "Ogg Vorbis", "AAC (M4A)",
                                               "ALAC (M4A)", "WAV", "AIFF"}));
    EXPECT_TRUE(popup->actions()[0]->isChecked());
    EXPECT_FALSE(popup->actions()[1]->isChecked());
    // Triggering an action does not close the popup, so the test hides it.
    popup->actions()[1]->trigger();
    popup->hide();

    // Choosing WMA stores output code 3, the value the Options test and the restart test also
    // expect.
    EXPECT_EQ(h.store.settings.OutputFormat, 3);
    EXPECT_EQ(h.window->Pane(2)->text(), QStringLiteral("  WMA:  WMA 9.2  128kbps; 44100 Hz; Stereo; CBR;"));
    EXPECT_EQ(h.window->FormatButtonImage(), 9);
    // As with View, the check marks are refreshed on aboutToShow, so emitting it is enough.
    emit popup->aboutToShow();
    EXPECT_FALSE(popup->actions()[0]->isChecked());
    EXPECT_TRUE(popup->actions()[1]->isChecked());

    popup->actions()[0]->trigger();
    EXPECT_EQ(h.window->FormatButtonImage(), 3);
    // Only the start of the MP3 summary is compared here; its full text is pinned at the top.
    EXPECT_EQ(h.window->Pane(2)->text().left(9), QStringLiteral("  MP3:  C"));

    // Every output beyond them: its code, summary and badge, one check mark.
    const struct {
        int action, code, image;
        const char* summary;
    } others[] = {{3, 4, IMG_FORMAT_FLAC, "  FLAC:  level 5; the source's bit depth and rate;"},
                  {4, 6, IMG_FORMAT_OPUS, "  Opus:  VBR 128 kbps; 48000 Hz;"},
                  {5, 5, IMG_FORMAT_VORBIS, "  Ogg Vorbis:  quality 5;"},
                  {6, 7, IMG_FORMAT_AAC, "  AAC (M4A):  192 kbps;"},
                  {7, 10, IMG_FORMAT_ALAC, "  ALAC (M4A):  the source's bit depth and rate;"},
                  {8, 8, IMG_FORMAT_WAV, "  WAV:  PCM at the source's bit depth and rate;"},
                  {9, 9, IMG_FORMAT_AIFF, "  AIFF:  PCM at the source's bit depth and rate;"}};
    // Triggers each format in turn; SCOPED_TRACE names the code of any failing row.
    for (const auto& o : others) {
        SCOPED_TRACE(o.code);
        popup->actions()[o.action]->trigger();
        EXPECT_EQ(h.store.settings.OutputFormat, o.code);
        EXPECT_EQ(h.window->Pane(2)->text(), QString::fromUtf8(o.summary));
        EXPECT_EQ(h.window->FormatButtonImage(), o.image);
        emit popup->aboutToShow();
        // Exactly one action carries a check mark, the one just chosen.
        for (int i = 0; i < popup->actions().size(); ++i)
            EXPECT_EQ(popup->actions()[i]->isChecked(), i == o.action) << i;
    }
}

// Plain choice replaces the list with the folder's files, Shift appends, Ctrl recurses into
// subfolders, and a hidden tree ignores choices.
TEST(MainWindow, ChoosingAFolderInTheTreeListsItWithShiftAppendingAndCtrlRecursing)
{
    TempDir music;
    fs::create_directories(music.file("one/deep"));
    fs::create_directories(music.file("two"));
    Copy("tiny44k_1s.mp3", music.file("one/a.mp3"));
    Copy("stereo44k_3s.wma", music.file("one/b.wma"));
    Copy("tiny44k_1s.mp3", music.file("one/c.mp3"));
    // A file with an extension of no audio type, which the folder scan must leave out.
    Copy("stereo44k_3s.wav", music.file("one/skip.snd"));
    Copy("tiny44k_1s.mp3", music.file("one/deep/d.mp3"));
    Copy("tiny44k_1s.mp3", music.file("two/e.mp3"));
    MainHarness h;

    // The first choice of "one" lists its three audio files and not skip.snd or deep/d.mp3.
    h.SelectFolder(music.file("one"));
    ASSERT_TRUE(h.WaitRun(1));
    EXPECT_EQ(h.Names(), QStringList({"a.mp3", "b.wma", "c.mp3"})); // sorted by Name
    // The files pane starts with the row count; only that prefix is compared.
    EXPECT_EQ(h.window->Pane(0)->text().left(12), QStringLiteral("3 file(s)   "));
    EXPECT_EQ(h.window->Pane(1)->text(), QStringLiteral(" No file selected"));
    EXPECT_EQ(h.window->windowTitle(), QStringLiteral("Wavorin"));
    // The tree is enabled again once the run has ended (the Cancel test shows it disabled during a
    // run).
    EXPECT_TRUE(h.window->Tree()->isEnabled());

    // Clicks on a folder beside the selected one, as a user makes them. (Going
    // to a path selects each folder on the way, and with Shift and Ctrl held
    // such a passing run could append a file of a folder above.)
    h.ClickSibling("two", Qt::ShiftModifier);
    // Shift appends the files of "two" to the three already listed.
    ASSERT_TRUE(h.WaitIdle());
    EXPECT_EQ(h.Names(), QStringList({"a.mp3", "b.wma", "c.mp3", "e.mp3"}));

    // Ctrl alone replaces the list with "one" and its subfolder: a, b, c and deep's d.
    h.SelectFolder(music.file("one"), Qt::ControlModifier);
    ASSERT_TRUE(h.WaitIdle());
    EXPECT_EQ(h.Names(), QStringList({"a.mp3", "b.wma", "c.mp3", "d.mp3"}));
    // The file list's totals agree with the four rows shown.
    EXPECT_EQ(h.window->Files()->Totals().fileCount, 4);

    // With both keys, the subfolders' files are appended.
    h.ClickSibling("two", Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_TRUE(h.WaitIdle());
    // The four rows plus e.mp3 from "two", which has no subfolders, make five.
    EXPECT_EQ(h.List()->RowCount(), 5);

    // With the tree hidden, choosing a folder lists nothing.
    h.window->ShowLeftTree(false);
    // The count before the choice; an unchanged count after a wait shows no run began.
    const int runs = h.finishedRuns;
    h.SelectFolder(music.file("one/deep"));
    // A fixed wait, since the test checks for the absence of a run and has nothing to wait for.
    QTest::qWait(300);
    EXPECT_EQ(h.finishedRuns, runs);
    EXPECT_EQ(h.List()->RowCount(), 5);
}

// Each Add command opens its own picker with its own title or filter, and appends what is chosen.
TEST(MainWindow, AddCommandsGoThroughTheirPickersAndAppend)
{
    TempDir music;
    fs::create_directories(music.file("sub"));
    Copy("tiny44k_1s.mp3", music.file("x.mp3"));
    Copy("tiny44k_1s.mp3", music.file("sub/y.mp3"));
    Copy("stereo44k_3s.wav", music.file("z.snd"));
    MainHarness h;

    // A cancelled picker changes nothing.
    h.window->Command(ID_ADD_FOLDER_SUBFOLDERS);
    EXPECT_EQ(h.hooks.lastTitle, QStringLiteral("Add a Folder including sub-folders"));
    // No run is begun, so loading is inactive right after the command returns.
    EXPECT_FALSE(h.window->LoadingActive());
    EXPECT_EQ(h.window->Pane(0)->text(), QStringLiteral("No file"));

    h.hooks.folder = QString::fromStdString(music.path());
    // Including subfolders lists x.mp3 and sub/y.mp3; z.snd has no audio type and is skipped.
    h.window->Command(ID_ADD_FOLDER_SUBFOLDERS);
    ASSERT_TRUE(h.WaitRun(1));
    EXPECT_EQ(h.Names(), QStringList({"x.mp3", "y.mp3"}));

    // Chosen files all become rows, one of no audio type as an unreadable one.
    h.hooks.files = {QString::fromStdString(music.file("z.snd")), QString::fromStdString(music.file("x.mp3"))};
    h.window->Command(ID_ADD_FILES);
    // This is the second run overall, so the target is two.
    ASSERT_TRUE(h.WaitRun(2));
    // The picker's filter string, pinned in full.
    EXPECT_EQ(h.hooks.lastFilter, QStringLiteral("Audio Files (*.mp3 *.wav *.wma *.flac *.ogg *.oga *.opus *.m4a *.aiff *.aif);;Mp3 File ( *.mp3);;Wav File (*.wav)"));
    ASSERT_EQ(h.List()->RowCount(), 4);
    // Rows are searched by name since z.snd's position is not pinned.
    int wav = -1;
    for (int r = 0; r < 4; ++r)
        if (h.List()->CellText(r, kColName) == "z.snd")
            wav = r;
    ASSERT_GE(wav, 0);
    // The row exists but its type reads Unknown and it is flagged unreadable.
    EXPECT_EQ(h.List()->CellText(wav, kColType), "Unknown");
    EXPECT_TRUE(h.List()->GetRowData(wav).unreadable);
    // The same folder again lists its files again.
    EXPECT_EQ(h.Names().count("x.mp3"), 2);
}

// Drops add dropped folders and files of an audio type in drop order; files already listed are
// skipped, and drops onto a busy list are ignored.
TEST(MainWindow, DropsAddFoldersAndNewFilesOnlyAndEndWithTheListReady)
{
    TempDir music;
    fs::create_directories(music.file("album"));
    Copy("tiny44k_1s.mp3", music.file("album/1.mp3"));
    Copy("stereo44k_3s.wma", music.file("album/2.wma"));
    Copy("tiny44k_1s.mp3", music.file("single.mp3"));
    Copy("stereo44k_3s.wav", music.file("noise.snd"));
    MainHarness h;
    // Builds a file URL for a name inside the music folder.
    const auto url = [&](const std::string& name) { return QUrl::fromLocalFile(QString::fromStdString(music.file(name))); };

    // One file, one file of no audio type, and one folder, dropped together.
    h.window->OnFilesDropped({url("single.mp3"), url("noise.snd"), url("album")});
    ASSERT_TRUE(h.WaitRun(1));
    // In drop order, not re-sorted; the file of no audio type is left out.
    EXPECT_EQ(h.Names(), QStringList({"single.mp3", "1.mp3", "2.wma"}));

    // A file the list holds is not added again; its folder is.
    h.window->OnFilesDropped({url("single.mp3")});
    ASSERT_TRUE(h.WaitRun(2));
    // The drop still ends a run (the second), but adds no row, since single.mp3 is already listed.
    EXPECT_EQ(h.List()->RowCount(), 3);
    // Dropping the music folder adds single.mp3, 1.mp3 and 2.wma again, 3 + 3 = 6 rows: a folder
    // drop does not skip files already listed, and it reaches album/.
    h.window->OnFilesDropped({QUrl::fromLocalFile(QString::fromStdString(music.path()))});
    ASSERT_TRUE(h.WaitRun(3));
    EXPECT_EQ(h.List()->RowCount(), 6);

    // Drops while the list is busy are discarded.
    h.List()->SetListBusy(true);
    h.window->OnFilesDropped({url("album")});
    QTest::qWait(200);
    EXPECT_EQ(h.finishedRuns, 3);
    // Cleared so the harness's closing steps see an idle list.
    h.List()->SetListBusy(false);

    // The list refuses its own rows as a drop: the drag carries the private format.
    EXPECT_EQ(CReportCtrl::PrivateDragFormat().right(36), QStringLiteral("B68D2B99-630A-4eca-87FA-3BEB89137B38"));
}

TEST(MainWindow, CancelStopsALongScanKeepingItsRowsSorted)
{
    // Files are named f10000 down to f8501 (i = 0 gives f10000.mp3, i = 1499 gives f8501.mp3), so
    // creation order differs from sorted order; hard links add entries without copying the
    // fixture's bytes.
    TempDir music;
    // Enough files that the scan is still going when Cancel is pressed.
    for (int i = 0; i < 1500; ++i)
        fs::create_hard_link(Fixture("tiny44k_1s.mp3"), music.file("f" + std::to_string(10000 - i) + ".mp3"));
    MainHarness h;
    h.SelectFolder(music.path());
    // Waits until the scan has listed some rows or has already ended.
    ASSERT_TRUE(WaitFor([&] { return h.List()->RowCount() > 20 || !h.window->LoadingActive(); }, 10000));
    // If the scan finished first, Cancel cannot be tested and the test stops here.
    ASSERT_TRUE(h.window->LoadingActive()) << "the scan ended before it could be cancelled";
    const int runs = h.finishedRuns;
    // During the run the window is busy, the tree is disabled and the title shows the loading
    // message.
    EXPECT_TRUE(h.window->Busy());
    EXPECT_FALSE(h.window->Tree()->isEnabled());
    EXPECT_EQ(h.window->windowTitle(), QStringLiteral("Loading files, this may takes up to minutes, please wait..."));
    // Cancel on the processing window ends the run; one more loadingFinished follows.
    h.window->Processing()->CancelButton()->click();
    ASSERT_TRUE(h.WaitRun(runs + 1));
    const int rows = h.List()->RowCount();
    EXPECT_GT(rows, 0);
    // Some but not all files were listed, and the totals count exactly those rows.
    EXPECT_LT(rows, 1500);
    EXPECT_EQ(h.window->Files()->Totals().fileCount, rows);
    const QStringList names = h.Names();
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // The rows kept after Cancel are still in QString order by name.
    EXPECT_EQ(names, sorted);
    // After the run the processing window is hidden, the list is free and the title is restored.
    EXPECT_FALSE(h.window->Processing()->isVisible());
    EXPECT_FALSE(h.List()->ListBusy());
    EXPECT_EQ(h.window->windowTitle(), QStringLiteral("Wavorin"));
}

// After a cancelled folder drop, a later drop still runs and adds exactly one row.
TEST(MainWindow, ACancelledDropLeavesDropsAndConvertWorking)
{
    TempDir music;
    // Hard links again: 1500 entries so the drop is still running when Cancel is pressed.
    for (int i = 0; i < 1500; ++i)
        fs::create_hard_link(Fixture("tiny44k_1s.mp3"), music.file("g" + std::to_string(i) + ".mp3"));
    MainHarness h;
    h.window->OnFilesDropped({QUrl::fromLocalFile(QString::fromStdString(music.path()))});
    // The processing window appears for the drop's run.
    ASSERT_TRUE(WaitFor([&] { return h.window->Processing()->isVisible(); }));
    // Waits for the scan to have begun listing, or to have already ended.
    ASSERT_TRUE(WaitFor([&] { return h.List()->RowCount() > 0 || h.finishedRuns > 0; }, 10000));
    h.window->Processing()->CancelButton()->click();
    ASSERT_TRUE(h.WaitRun(1));
    EXPECT_FALSE(h.List()->ListBusy());
    const int rows = h.List()->RowCount();
    // Fewer than all 1500 files were listed before Cancel took effect.
    EXPECT_LT(rows, 1500);

    TempDir more;
    Copy("tiny44k_1s.mp3", more.file("late.mp3"));
    h.window->OnFilesDropped({QUrl::fromLocalFile(QString::fromStdString(more.file("late.mp3")))});
    ASSERT_TRUE(h.WaitRun(2));
    // The late drop adds exactly its one file to the rows kept.
    EXPECT_EQ(h.List()->RowCount(), rows + 1);
}

// The progress window runs modally inside Convert: a poll collects its log
// and closes it once the batch has ended (or after a minute).
void CollectLogAndCloseWhenFinished(MainHarness& h, QStringList& log)
{
    // Connected per test: every batch that begins gets its own poll, parented to the progress
    // window so the timer goes away with that window.
    QObject::connect(h.window.get(), &CTarnDlg::conversionStarting, [&log](QWidget* progress) {
        auto* poll = new QTimer(progress);
        // Shared, so every copy of the lambda reads the same clock started with the batch.
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        QObject::connect(poll, &QTimer::timeout, progress, [&log, progress, poll, started] {
            auto* tree = progress->findChild<QTreeWidget*>();
            const int n = tree ? tree->topLevelItemCount() : 0;
            // The batch is taken as ended when the last line of the log tree's fourth column
            // starts "Finished converting".
            const bool finished = n > 0 && tree->topLevelItem(n - 1)->text(3).startsWith("Finished converting");
            // Until then it returns and polls again in 50 ms; after 60 s it stops waiting and
            // closes the window anyway, so a hung batch fails its test instead of hanging it.
            if (!finished && started->elapsed() < 60000)
                return;
            poll->stop();
            // Appends every log line to `log`; it does not clear it, so tests that run several
            // batches clear it themselves.
            for (int i = 0; i < n; ++i)
                log << tree->topLevelItem(i)->text(3);
            // Closing the progress window ends the batch as far as WaitConverted sees.
            static_cast<QDialog*>(progress)->done(QDialog::Accepted);
        });
        poll->start(50);
    });
}

// Convert over the list writes MP3 files into a destination folder that does not exist yet,
// keeping the tags, while a second Convert during the batch is refused with one message box.
TEST(MainWindow, ConvertTurnsTheListIntoOutputsThroughTheProgressWindow)
{
    TempDir music, out;
    Copy("tagged.mp3", music.file("tagged.mp3"));
    Copy("stereo44k_3s.wma", music.file("wma source.wma"));
    // The "new" subfolder under the output folder is created by the conversion, as the outputs
    // found there show.
    MainHarness h([&](AppSettings& s) { s.DesDir = out.path() + "/new/"; });
    h.SelectFolder(music.path());
    ASSERT_TRUE(h.WaitRun(1));
    ASSERT_EQ(h.List()->RowCount(), 2);

    QStringList log;
    CollectLogAndCloseWhenFinished(h, log);
    // While the batch runs the window says so, and a second Convert is refused.
    int batches = 0;
    CTarnDlg::State during = CTarnDlg::State::Idle;
    // Catches every message box shown while it is alive, so the refusal can be counted and read.
    BoxCatcher boxes;
    QObject::connect(h.window.get(), &CTarnDlg::conversionStarting, [&](QWidget*) {
        ++batches;
        during = h.window->WindowState();
        h.window->Command(ID_CONVERT);
    });
    EXPECT_EQ(h.window->WindowState(), CTarnDlg::State::Idle);
    // F3 is sent to the list; Convert is bound for the whole window.
    QTest::keyClick(h.List(), Qt::Key_F3);
    ASSERT_TRUE(h.WaitConverted());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last(), QStringLiteral("Finished converting, all done ^_^"));
    // Still one batch: the Convert issued during the first one did not begin another.
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(during, CTarnDlg::State::Converting);
    // The only box is the refusal, whose text names the running conversion.
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(QStringLiteral("Files are being converted."))) << "the refusal says why";
    EXPECT_EQ(h.window->WindowState(), CTarnDlg::State::Idle);

    // The mp3 source is converted at the default 128 kbps and keeps its three seconds.
    const ProbeResult mp3 = ProbeAudio(out.path() + "/new/tagged.mp3", true);
    ASSERT_TRUE(mp3.ok);
    EXPECT_EQ(mp3.codec, "mp3");
    EXPECT_EQ(mp3.bitRate, 128000);
    EXPECT_NEAR(mp3.duration, 3.0, 0.1);
    // The output keeps the source's base name, space included, with the extension of the output
    // format.
    const ProbeResult fromWma = ProbeAudio(out.path() + "/new/wma source.mp3", true);
    ASSERT_TRUE(fromWma.ok);
    EXPECT_NEAR(fromWma.duration, 3.0, 0.1);
    // The source's title tag is copied into the output.
    EXPECT_EQ(RunCommand("ffprobe -v error -show_entries format_tags=title -of csv=p=0 " +
                         ShellQuote(out.path() + "/new/tagged.mp3")),
              "Song Title\n");
}

// The window converts to any output the Format popup chose, with the same
// precision, tags and notes as the console.
TEST(MainWindow, ConvertWritesTheOutputTheFormatPopupChose)
{
    TempDir music, out;
    Copy("hires24_96k_2s.flac", music.file("hires.flac"));
    Copy("hires_copy44k_2s.mp3", music.file("lossy.mp3"));
    MainHarness h([&](AppSettings& s) {
        s.DesDir = out.path() + "/";
        // FlacLevel is set high here; the test checks the audio decodes identically, whatever the
        // level.
        s.FlacLevel = 8;
    });
    h.SelectFolder(music.path());
    ASSERT_TRUE(h.WaitRun(1));
    ASSERT_EQ(h.List()->RowCount(), 2);
    QStringList log;
    CollectLogAndCloseWhenFinished(h, log);
    // Two batches in one window, each after its Format command; the outputs of both batches go to
    // the same folder under different extensions.
    for (const auto& [command, extension] : {std::pair{ID_FORMAT_FLAC, "flac"}, std::pair{ID_FORMAT_OPUS, "opus"}}) {
        SCOPED_TRACE(extension);
        h.window->Command(command);
        log.clear();
        // The next batch is only begun once the window is no longer busy with the last one.
        ASSERT_TRUE(WaitFor([&] { return !h.window->Busy(); })) << "the last batch has ended";
        h.window->Command(ID_CONVERT);
        ASSERT_TRUE(h.WaitConverted());
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last(), QStringLiteral("Finished converting, all done ^_^")) << log.join('\n').toStdString();
        const std::string hires = out.file(std::string("hires.") + extension);
        const std::string lossy = out.file(std::string("lossy.") + extension);
        EXPECT_EQ(MutagenValues(hires, "title"), "Hi Title");
        EXPECT_EQ(MutagenValues(hires, "artist"), "One|Two");
        const bool lossless = std::string(extension) == "flac";
        // The "adds none" line appears once for the FLAC batch and never for Opus.
        EXPECT_EQ(log.filter(QStringLiteral("adds none")).size(), lossless ? 1 : 0);
        if (lossless) {
            // Decoding both to an MD5 of their samples shows the FLAC output holds the same audio
            // as the 24-bit source.
            EXPECT_EQ(RunCommand("ffmpeg -v error -i " + ShellQuote(hires) + " -f md5 -"),
                      RunCommand("ffmpeg -v error -i " + ShellQuote(Fixture("hires24_96k_2s.flac")) + " -f md5 -"));
        } else {
            EXPECT_EQ(ProbeAudio(lossy).sampleRate, 48000);
            EXPECT_EQ(ProbeAudio(lossy).codec, "opus");
        }
        // The lossy source's decoded length is kept within 20 ms in both outputs.
        EXPECT_NEAR(DecodedSeconds(lossy), DecodedSeconds(Fixture("hires_copy44k_2s.mp3")), 0.02);
    }
}

// Convert begins no batch when the list is busy, when Convert Selected has no selection, or when
// the only row's file is gone.
TEST(MainWindow, ConvertDoesNothingWhenNoRowIsLeftOrTheListIsBusy)
{
    TempDir music, out;
    Copy("tiny44k_1s.mp3", music.file("gone.mp3"));
    MainHarness h([&](AppSettings& s) { s.DesDir = out.path() + "/"; });
    h.SelectFolder(music.path());
    ASSERT_TRUE(h.WaitRun(1));
    ASSERT_EQ(h.List()->RowCount(), 1);
    int started = 0;
    // Any progress window that does open is closed at once and counted, so the test would see it.
    QObject::connect(h.window.get(), &CTarnDlg::conversionStarting, [&](QWidget* w) {
        ++started;
        static_cast<QDialog*>(w)->done(0);
    });

    // A busy list makes Convert return without touching the rows.
    h.List()->SetListBusy(true);
    h.window->Command(ID_CONVERT);
    EXPECT_EQ(h.List()->RowCount(), 1); // not even Remove Dead ran
    h.List()->SetListBusy(false);

    // Convert Selected with nothing selected shows nothing.
    h.window->Command(ID_CONVERT_SELECTED);
    EXPECT_EQ(started, 0);

    // The only file vanished: Remove Dead takes its row, and no window opens.
    fs::remove(music.file("gone.mp3"));
    // The file is deleted first; Convert drops the dead row and, with no row left, opens no
    // progress window.
    h.window->Command(ID_CONVERT);
    EXPECT_EQ(h.List()->RowCount(), 0);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(h.window->Pane(0)->text(), QStringLiteral("No file"));
}

// Changes accepted in the Options dialog reach the stored settings, the summary pane, the button
// image and the extensions the scan looks for.
TEST(MainWindow, OptionsDialogChangesReachTheSummaryAndTheScanTypes)
{
    TempDir music;
    Copy("tiny44k_1s.mp3", music.file("a.mp3"));
    Copy("stereo44k_3s.wma", music.file("b.wma"));
    MainHarness h;
    // With fresh settings the scan's extensions are the ones of every type filter bit.
    EXPECT_EQ(h.window->ScanExtensions(), ScanExtensionsFromFilter(kFilterAllTypes));

    // The dialog's changes are queued on the dialog itself so they run once it is up, not inside
    // the signal that announces it.
    QObject::connect(h.window.get(), &CTarnDlg::optionsOpening, [&](QDialog* dialog) {
        QTimer::singleShot(0, dialog, [dialog] {
            auto* option = static_cast<COption*>(dialog);
            // Every check box whose text mentions mp3 is cleared.
            for (QCheckBox* box : option->findChildren<QCheckBox*>())
                if (box->text().contains("mp3"))
                    box->setChecked(false);
            for (QComboBox* combo : option->findChildren<QComboBox*>())
                if (combo->objectName() == QLatin1String("formatList"))
                    combo->setCurrentIndex(1); // WMA
            option->accept();
        });
    });
    // Ctrl+O opens the dialog, and the call returns only after the dialog has been accepted.
    QTest::keyClick(h.window.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(h.store.settings.OutputFormat, 3);
    // Clearing the mp3 box clears exactly the filter bit with value 2.
    EXPECT_EQ(h.store.settings.Filter, kFilterAllTypes & ~2u);
    EXPECT_EQ(h.window->ScanExtensions(),
              (std::vector<std::string>{"WMA", "FLAC", "OGG", "OGA", "OPUS", "M4A", "WAV", "AIFF", "AIF"}));
    EXPECT_EQ(h.window->Pane(2)->text().left(8), QStringLiteral("  WMA:  "));
    EXPECT_EQ(h.window->FormatButtonImage(), 9);

    h.SelectFolder(music.path());
    ASSERT_TRUE(h.WaitRun(1));
    // The scan now leaves a.mp3 out of the listing.
    EXPECT_EQ(h.Names(), QStringList({"b.wma"}));
}

// A second claim of the same instance name fails and makes the first instance signal
// raiseRequested; a whole program started under a taken name returns 0 without showing a window.
TEST(MainWindow, ASecondCopyAsksTheFirstToComeForwardAndLeaves)
{
    // The process id makes the name unique, so parallel test runs do not share an instance.
    const QString name = QStringLiteral("wavorin-test-%1").arg(::getpid());
    CSingleInstance first(name);
    ASSERT_TRUE(first.Claim());
    QSignalSpy raised(&first, &CSingleInstance::raiseRequested);
    {
        CSingleInstance second(name);
        // The second instance is destroyed at the closing brace, after its failed claim.
        EXPECT_FALSE(second.Claim());
    }
    // The request may arrive later, so the spy waits up to three seconds for it.
    EXPECT_TRUE(raised.wait(3000));

    // The whole program: a second start returns at once, without a window.
    TarnAppOptions options;
    options.instanceName = name;
    bool shown = false;
    options.onShown = [&](CTarnDlg&) { shown = true; };
    // `first` still holds the name, so this start leaves at once and onShown is never called.
    EXPECT_EQ(RunTarnApp(options), 0);
    EXPECT_FALSE(shown);
}

// A missing profile file gives one critical warning and the program still starts; a profile file
// of unreadable content gives one error box, exit code 1, and no window.
TEST(MainWindow, StartUpWarnsOfAMissingProfileFileAndRefusesABadOne)
{
    TempDir data, prx;
    TarnAppOptions options;
    options.instanceName = QStringLiteral("wavorin-start-%1").arg(::getpid());
    options.dataDir = data.path();
    // The file is named inside an empty folder, so the first start finds no profile file.
    options.profileFile = prx.file("Wavorin.prx");
    bool shown = false;
    // Closes the window as soon as it is shown, so RunTarnApp returns.
    options.onShown = [&](CTarnDlg& w) {
        shown = true;
        w.close();
    };
    {
        BoxCatcher boxes;
        EXPECT_EQ(RunTarnApp(options), 0);
        ASSERT_EQ(boxes.Boxes().size(), 1);
        // The warning names the missing path in full.
        EXPECT_EQ(boxes.Boxes()[0].text,
                  QString::fromStdString("Warning: WMA profile file " + prx.file("Wavorin.prx") + " not found!"));
        EXPECT_EQ(boxes.Boxes()[0].icon, int(QMessageBox::Critical));
        EXPECT_TRUE(shown);
    }
    // Closing wrote the settings.
    EXPECT_TRUE(FileExists(data.file("Config.ini")));

    // Text that is no profile file, put where the program looks for it.
    WriteFileBytes(prx.file("Wavorin.prx"), "this is no profile file\n");
    shown = false;
    {
        BoxCatcher boxes;
        // This time startup fails and returns 1 before any window is shown.
        EXPECT_EQ(RunTarnApp(options), 1);
        ASSERT_EQ(boxes.Boxes().size(), 1);
        EXPECT_EQ(boxes.Boxes()[0].title, QStringLiteral("Error !"));
        EXPECT_EQ(boxes.Boxes()[0].text,
                  QStringLiteral("Error on CreateInstance ActiveX CodecBox2!\nRun \"Mendkit.exe\" to fix it."));
        EXPECT_FALSE(shown);
    }
}

// Window size, tree visibility, hidden columns, sort column, output format and last folder are
// written on close and restored by the next start over the same data folder.
TEST(MainWindow, SettingsAndWindowStateSurviveARestart)
{
    TempDir music;
    Copy("tiny44k_1s.mp3", music.file("a.mp3"));
    std::string dataDir;
    {
        MainHarness h;
        dataDir = h.data.path();
        // The first start, with nothing saved, is maximized with the tree shown.
        EXPECT_TRUE(h.window->isMaximized());
        EXPECT_TRUE(h.window->IsTreeShown());

        h.SelectFolder(music.path());
        ASSERT_TRUE(h.WaitRun(1));
        // Each change below must survive the restart: Genre hidden, sorted by Size, tree hidden,
        // WMA chosen, and a 700×500 normal window.
        h.List()->ShowColumn(kColGenre, false);
        h.List()->OnHeaderClick(kColSize);
        h.window->Command(ID_SHOW_TREE);
        h.window->Command(ID_FORMAT_WMA);
        // Leaves the maximized state first, or the geometry set next would not be the saved normal
        // size.
        h.window->showNormal();
        h.window->setGeometry(40, 50, 700, 500);
        // Resizing on the offscreen platform may take effect later, so the test waits for it.
        ASSERT_TRUE(WaitFor([&] { return h.window->size() == QSize(700, 500); }));
        h.window->close();
        // Closing flags the window as closing.
        EXPECT_TRUE(h.window->Closing());

        IniFile ini(h.store.FilePath());
        // The last folder chosen in the tree and the output code 3 for WMA are in the ini file.
        EXPECT_EQ(ini.GetString("OUTPUT", "LastDir", ""), music.path());
        EXPECT_EQ(ini.GetInt("OUTPUT", "OutputFormat", 0), 3);
        // Keep the data folder for the second start.
        fs::copy(h.data.path(), h.data.path() + "-kept", fs::copy_options::recursive);
    }
    // The second start reads this copy.
    const std::string kept = dataDir + "-kept";

    GuiPlatform platform;
    // Unlike the harness, this start skips ResetProfileStore and reads the kept settings.
    SettingsStore store(platform, kept);
    store.StartUp();
    EXPECT_EQ(store.settings.LastDir, music.path());
    EngineObjects engine;
    WmaWriter(engine.formats).LoadProfileFile(WAVORIN_PROFILE_SOURCE);
    FakeHooks hooks;
    CTarnDlg window(engine, store, platform, &hooks);
    int runs = 0;
    // Counted like the harness does, before Initialize, though the test does not wait on it.
    QObject::connect(&window, &CTarnDlg::loadingFinished, [&] { ++runs; });
    window.Initialize();
    window.show();
    // Restored as a normal 700×500 window, not maximized.
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.size(), QSize(700, 500));
    EXPECT_FALSE(window.IsTreeShown());
    EXPECT_FALSE(window.List()->IsColumnShown(kColGenre));
    ASSERT_FALSE(window.List()->SortKeys().empty());
    EXPECT_EQ(window.List()->SortKeys().front().column, kColSize);
    EXPECT_EQ(window.FormatButtonImage(), 9);
    // The tree's selection is restored to the last folder.
    EXPECT_EQ(window.Tree()->GetSelectedPath(), QString::fromStdString(music.path()));
    // The window is on the stack here, so its close steps are run by hand before the kept folder
    // is removed.
    window.OnClose();
    fs::remove_all(kept);
}

// Once the close steps have run, a second OnClose must not write the settings file again.
TEST(MainWindow, ClosingTwiceRunsTheCloseStepsOnce)
{
    MainHarness h;
    h.window->OnClose();
    const std::string ini = h.store.FilePath();
    // Removing the ini file after the first close makes any second write visible.
    fs::remove(ini);
    h.window->OnClose();
    EXPECT_FALSE(FileExists(ini));
}

// A context menu request over list space with no row opens no popup.
TEST(MainWindow, RightClickOnEmptyListSpaceOpensNoMenu)
{
    MainHarness h;
    // The signal is emitted directly, as a right click at that point would.
    emit h.List()->customContextMenuRequested(QPoint(50, 50));
    QTest::qWait(50);
    EXPECT_FALSE(h.window->ListPopup()->isVisible());
}

// A file mpg123 cannot read gives one critical box during listing, and the run goes on to list
// both files.
TEST(MainWindow, AFileMpg123RejectsShowsItsBoxFromTheLoaderAndTheRunGoesOn)
{
    TempDir music;
    Copy("tiny44k_1s.mp3", music.file("good.mp3"));
    // 4096 copies of one byte under an mp3 name, which mpg123 cannot decode.
    WriteFileBytes(music.file("noise.mp3"), std::string(4096, '\x5a'));
    MainHarness h;
    // Created before the run begins, so the box shown while listing is caught.
    BoxCatcher boxes;
    h.SelectFolder(music.path());
    ASSERT_TRUE(h.WaitIdle());
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith("Trouble with mpg123: ")) << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(boxes.Boxes()[0].icon, int(QMessageBox::Critical));
    // Both files are listed by name, noise.mp3 after good.mp3.
    ASSERT_EQ(h.Names(), QStringList({"good.mp3", "noise.mp3"}));
    EXPECT_EQ(h.List()->CellText(1, kColType), "Unknown");
}

// Closing during a long scan stops it quickly and still writes the settings.
TEST(MainWindow, ClosingDuringALongScanStopsItAndStillSaves)
{
    TempDir music;
    // Twice as many links as the Cancel test, so the scan is surely still going when the window
    // closes.
    for (int i = 0; i < 3000; ++i)
        fs::create_hard_link(Fixture("tiny44k_1s.mp3"), music.file("c" + std::to_string(i) + ".mp3"));
    MainHarness h;
    h.SelectFolder(music.path());
    ASSERT_TRUE(WaitFor([&] { return h.List()->RowCount() > 20 || !h.window->LoadingActive(); }, 10000));
    ASSERT_TRUE(h.window->LoadingActive()) << "the scan ended before the window was closed";
    QElapsedTimer clock;
    clock.start();
    h.window->close();
    // The close returns within two seconds despite the unfinished scan.
    EXPECT_LT(clock.elapsed(), 2000);
    // The loader was stopped, not left running.
    EXPECT_FALSE(h.window->LoaderStuck());
    IniFile ini(h.store.FilePath());
    // The settings, with the folder being scanned as LastDir, were still written.
    EXPECT_EQ(ini.GetString("OUTPUT", "LastDir", ""), music.path());
}

// A click selects the second row and a double-click on it converts only that selection.
TEST(MainWindow, DoubleClickOnARowConvertsTheSelectedFilesOnly)
{
    TempDir music, out;
    Copy("tiny44k_1s.mp3", music.file("one.mp3"));
    Copy("tiny44k_1s.mp3", music.file("two.mp3"));
    MainHarness h([&](AppSettings& s) { s.DesDir = out.path() + "/"; });
    h.SelectFolder(music.path());
    ASSERT_TRUE(h.WaitRun(1));
    ASSERT_EQ(h.List()->RowCount(), 2);
    QStringList log;
    CollectLogAndCloseWhenFinished(h, log);
    // The screen rectangle of the second row's first cell, whose centre is clicked.
    const QRect second = h.List()->visualRect(h.List()->model()->index(1, 0));
    QTest::mouseClick(h.List()->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(h.List()->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_TRUE(h.WaitConverted());
    // Each source converted writes one line starting "Source:".
    const QStringList sources = log.filter(QRegularExpression(QStringLiteral("^Source:")));
    ASSERT_EQ(sources.size(), 1);
    // The only source line ends with two.mp3 and a full stop.
    EXPECT_TRUE(sources[0].endsWith("two.mp3.")) << sources[0].toStdString();
    EXPECT_TRUE(FileExists(out.file("two.mp3")));
    EXPECT_FALSE(FileExists(out.file("one.mp3")));
}

// The window's Convert goes by the stored batch choices as the console does:
// with "skip it" and without "Stop at the first failed file", F3 converts the
// rest, skips the two up-to-date outputs and names the corrupt file.
TEST(MainWindow, ConvertFollowsTheStoredBatchChoices)
{
    TempDir music, out;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
        Copy("tiny44k_1s.mp3", music.file(name));
    // The cut file is the first half of the fixture's bytes, so it cannot be converted.
    const auto wma = ReadFileBytes(Fixture("stereo44k_3s.wma"));
    WriteFileBytes(music.file("cut.wma"), std::string(wma.begin(), wma.begin() + long(wma.size() / 2)));
    // The outputs' modification times are set an hour ahead, so they are newer than their sources.
    for (const char* name : {"a.mp3", "b.mp3"}) { // complete and newer than their sources
        Copy("tiny44k_1s.mp3", out.file(name));
        fs::last_write_time(out.file(name), fs::file_time_type::clock::now() + std::chrono::hours(1));
    }
    // The batch choices are set in the stored settings, as the Options dialog would save them.
    MainHarness h([&](AppSettings& s) {
        s.DesDir = out.path() + "/";
        s.WhenOutputExists = 1;
        s.StopOnFailure = 0;
    });
    h.SelectFolder(music.path());
    ASSERT_TRUE(h.WaitRun(1));
    // Four mp3 rows and the cut WMA make five.
    ASSERT_EQ(h.List()->RowCount(), 5);

    QStringList log;
    CollectLogAndCloseWhenFinished(h, log);
    QTest::keyClick(h.List(), Qt::Key_F3);
    ASSERT_TRUE(h.WaitConverted());
    ASSERT_FALSE(log.isEmpty());
    // Traced: c and d converted, cut.wma failed, a and b skipped, so 2 + 1 + 2 = 5 rows.
    EXPECT_TRUE(log.contains(QStringLiteral("Summary: 2 converted, 1 failed, 2 skipped."))) << log.join('\n').toStdString();
    // The failed file is named by its full path.
    EXPECT_TRUE(log.contains(QString::fromStdString("Failed: " + music.file("cut.wma"))));
    EXPECT_EQ(log.last(), QStringLiteral("Finished converting, 1 file(s) failed."));
    for (const char* name : {"c.mp3", "d.mp3"})
        EXPECT_NEAR(ProbeAudio(out.file(name), true).duration, 1.0, 0.06) << name;
    // A skipped output keeps its bytes exactly.
    EXPECT_EQ(ReadFileBytes(out.file("a.mp3")), ReadFileBytes(Fixture("tiny44k_1s.mp3"))) << "skipped, untouched";
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(out.path()))
        files.insert(e.path().filename().string());
    // No output was left behind for the failed file.
    EXPECT_EQ(files, (std::set<std::string>{"a.mp3", "b.mp3", "c.mp3", "d.mp3"}));
}

// With loudness tags for albums, the window's Convert (one file at a time)
// writes the bytes the console writes two at a time: the album's gains
// come once its last file is done, in every output of it.
TEST(MainWindow, ConvertWritesTheAlbumGainsAsTheConsoleDoes)
{
    TempDir music, out, cli, home;
    for (const char* name : {"stereo44k_3s.mp3", "quiet44k_3s.mp3", "tiny44k_1s.mp3"})
        Copy(name, music.file(name));
    // LoudnessTags is set through the stored settings, matching the console's `--replaygain
    // album`.
    MainHarness h([&](AppSettings& s) {
        s.DesDir = out.path() + "/";
        s.LoudnessTags = 2;
    });
    h.SelectFolder(music.path());
    ASSERT_TRUE(h.WaitRun(1));
    ASSERT_EQ(h.List()->RowCount(), 3);
    QStringList log;
    CollectLogAndCloseWhenFinished(h, log);
    QTest::keyClick(h.List(), Qt::Key_F3);
    ASSERT_TRUE(h.WaitConverted());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last(), QStringLiteral("Finished converting, all done ^_^")) << log.join('\n').toStdString();
    // One album line names all three files.
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^Album .* over 3 files\\.$"))).size(), 1)
        << log.join('\n').toStdString();

    // Set by RunCommand to the console's exit status.
    int status = -1;
    // HOME points at an empty temporary folder, so the console reads nothing from the user's own;
    // stderr is merged into the captured text.
    const std::string console = RunCommand("HOME=" + ShellQuote(home.path()) + " " + ShellQuote(WAVORIN_CLI) +
                                               " -q --jobs 2 --replaygain album --output " + ShellQuote(cli.path()) +
                                               " " + ShellQuote(music.path()) + " 2>&1",
                                           &status);
    ASSERT_EQ(status, 0) << console;
    for (const char* name : {"stereo44k_3s.mp3", "quiet44k_3s.mp3", "tiny44k_1s.mp3"}) {
        SCOPED_TRACE(name);
        // Each output matches the console's byte for byte, tags included.
        EXPECT_EQ(ReadFileBytes(out.file(name)), ReadFileBytes(cli.file(name)));
        EXPECT_NE(MutagenValues(out.file(name), "TXXX:REPLAYGAIN_ALBUM_GAIN"), "-");
    }
    // Two outputs of the album carry the same album gain.
    EXPECT_EQ(MutagenValues(out.file("tiny44k_1s.mp3"), "TXXX:REPLAYGAIN_ALBUM_GAIN"),
              MutagenValues(out.file("quiet44k_3s.mp3"), "TXXX:REPLAYGAIN_ALBUM_GAIN"));
}

// A batch's lines as blocks between separators, without the clock's figures,
// the output folder named alike: each file's block, and the end's. The
// window converts in the list's order (here sorted by name), the console in
// its scan's, so the files' blocks are compared in name order.
QStringList ComparableBlocks(const QStringList& lines, const QString& folder)
{
    QStringList blocks;
    QString block;
    // Taken by value, so the replace below does not change the caller's lines.
    for (QString line : lines) {
        if (line.contains(QStringLiteral("elapsed")) || line.contains(QStringLiteral("speed")))
            continue;
        if (line.startsWith(QStringLiteral("-----"))) {
            // Two separators in a row give no empty block.
            if (!block.isEmpty())
                blocks << block;
            block.clear();
            continue;
        }
        // Example: lines "a", "-----", "b", "c", "-----", "d" give blocks "a\n", "b\nc\n", and the
        // last one, "d\n".
        block += line.replace(folder, QStringLiteral("OUT")) + '\n';
    }
    // The last block is always appended, even empty.
    blocks << block;
    // The first block, before any separator, is sorted along with the files' blocks.
    std::sort(blocks.begin(), blocks.end() - 1);
    return blocks;
}

// Two files at once in the window write what the console's --jobs 2 writes:
// the same bytes under the same names (two sources that want one name get
// their numbers in list order), and the same lines for each file and at the end. The table below the log
// ends with every file converted.
TEST(MainWindow, TwoFilesAtOnceWriteWhatTheConsoleWrites)
{
    TempDir music, out, cli, home;
    Copy("stereo44k_3s.mp3", music.file("a.mp3"));
    // a.mp3 and a.wav both want the output name a.mp3, so one gets a number.
    Copy("stereo44k_3s.wav", music.file("a.wav"));
    Copy("mono44k_3s.mp3", music.file("b.mp3"));
    Copy("tiny44k_1s.mp3", music.file("c.mp3"));
    Copy("stereo22k_3s.mp3", music.file("d.mp3"));
    MainHarness h([&](AppSettings& s) {
        s.DesDir = out.path() + "/";
        s.Jobs = 2;
    });
    h.SelectFolder(music.path());
    ASSERT_TRUE(h.WaitRun(1));
    ASSERT_EQ(h.List()->RowCount(), 5);
    QStringList log, table;
    // The table as the window closes.
    QObject::connect(h.window.get(), &CTarnDlg::conversionStarting, [&table](QWidget* progress) {
        // Read when the progress window closes, which the log collector's done() call triggers, so
        // the table holds its final state.
        QObject::connect(static_cast<QDialog*>(progress), &QDialog::finished, progress, [&table, progress] {
            // The table is the tree view named "files"; each row becomes "name | status |
            // progress".
            const QAbstractItemModel* files = progress->findChild<QTreeView*>(QStringLiteral("files"))->model();
            for (int r = 0; r < files->rowCount(); ++r)
                table << files->index(r, 0).data().toString() + " | " + files->index(r, 1).data().toString() + " | " +
                             files->index(r, 2).data().toString();
        });
    });
    // Connected after the table's handler; both run for the same batch.
    CollectLogAndCloseWhenFinished(h, log);
    QTest::keyClick(h.List(), Qt::Key_F3);
    ASSERT_TRUE(h.WaitConverted());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last(), QStringLiteral("Finished converting, all done ^_^")) << log.join('\n').toStdString();

    int status = -1;
    const std::string console = RunCommand("HOME=" + ShellQuote(home.path()) + " " + ShellQuote(WAVORIN_CLI) +
                                               " --jobs 2 --output " + ShellQuote(cli.path()) + " " +
                                               ShellQuote(music.path()) + " 2>&1",
                                           &status);
    ASSERT_EQ(status, 0) << console;
    const std::set<std::string> names = FilesBelow(out.path());
    // a.wav comes after a.mp3 in list order, so its output is "a (2).mp3".
    EXPECT_EQ(names, (std::set<std::string>{"a.mp3", "a (2).mp3", "b.mp3", "c.mp3", "d.mp3"}));
    // The console chose the same names.
    EXPECT_EQ(FilesBelow(cli.path()), names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFileBytes(out.file(name)), ReadFileBytes(cli.file(name)));
    }
    // The console's lines, without their numbers and times.
    QStringList consoleLines;
    for (const QString& line : QString::fromStdString(console).split('\n')) {
        // Console lines start with a number of three or more digits and a clock time; only lines
        // of that shape are kept, without that prefix.
        static const QRegularExpression numbered(QStringLiteral("^\\d{3,} \\d\\d:\\d\\d:\\d\\d (.*)$"));
        if (const auto m = numbered.match(line); m.hasMatch())
            consoleLines << m.captured(1);
    }
    // Both logs, with their output folders named OUT, give the same blocks in the same order.
    EXPECT_EQ(ComparableBlocks(log, QString::fromStdString(out.path())),
              ComparableBlocks(consoleLines, QString::fromStdString(cli.path())));
    // All five files converted, none failed or skipped.
    EXPECT_TRUE(log.contains(QStringLiteral("Summary: 5 converted, 0 failed, 0 skipped.")));

    // Every file of the batch, converted, in list order.
    EXPECT_EQ(table, (QStringList{"a.mp3 | Converted | 100 %", "a.wav | Converted | 100 %", "b.mp3 | Converted | 100 %",
                                  "c.mp3 | Converted | 100 %", "d.mp3 | Converted | 100 %"}));
}

// After a batch that went past a damaged file, each row shows how it ended:
// the Status column appears, the failed row is red with its reason as the
// tooltip, Select Failed selects just it, and Convert Failed Again converts
// just it.
TEST(MainWindow, StatusColumnSelectFailedAndConvertFailedAgain)
{
    TempDir music, out;
    for (const char* name : {"a.mp3", "c.mp3", "d.mp3"})
        Copy("stereo44k_3s.mp3", music.file(name));
    // b.mp3 starts with 4000 bytes of a real mp3 and then 200000 zero bytes, so it is listed but
    // fails to convert.
    const auto mp3 = ReadFileBytes(Fixture("stereo44k_3s.mp3"));
    WriteFileBytes(music.file("b.mp3"), std::string(mp3.begin(), mp3.begin() + 4000) + std::string(200000, '\0'));
    MainHarness h([&](AppSettings& s) {
        s.DesDir = out.path() + "/";
        // The batch goes past the damaged file instead of stopping at it.
        s.StopOnFailure = 0;
        s.Jobs = 2;
    });
    h.SelectFolder(music.path());
    ASSERT_TRUE(h.WaitRun(1));
    ASSERT_EQ(h.List()->RowCount(), 4);
    // Before any batch the Status column is hidden and both failed-file commands are disabled.
    EXPECT_FALSE(h.List()->IsColumnShown(kColStatus)) << "no status before a batch";
    EXPECT_FALSE(CommandEnabled(*h.window, ID_CONVERT_FAILED));
    EXPECT_FALSE(CommandEnabled(*h.window, ID_LIST_SELECT_FAILED));

    QStringList log;
    CollectLogAndCloseWhenFinished(h, log);
    QTest::keyClick(h.List(), Qt::Key_F3);
    ASSERT_TRUE(h.WaitConverted());
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last(), QStringLiteral("Finished converting, 1 file(s) failed."));
    EXPECT_TRUE(log.contains(QStringLiteral("Summary: 3 converted, 1 failed, 0 skipped.")));
    // No output was written for b.mp3.
    EXPECT_EQ(FilesBelow(out.path()), (std::set<std::string>{"a.mp3", "c.mp3", "d.mp3"}));

    EXPECT_TRUE(h.List()->IsColumnShown(kColStatus));
    int failedRow = -1;
    // Rows are found by name, since the batch did not fix their order.
    for (int row = 0; row < 4; ++row) {
        const bool failed = h.List()->File(row).Name() == "b.mp3";
        EXPECT_EQ(h.List()->CellText(row, kColStatus), failed ? "Failed" : "Converted") << row;
        const QModelIndex cell = h.List()->Model()->index(row, kColStatus);
        const QColor colour = cell.data(Qt::ForegroundRole).value<QColor>();
        // Only the failed row's Status cell is pure red.
        EXPECT_EQ(colour == QColor(255, 0, 0), failed) << row;
        if (failed) {
            failedRow = row;
            // Its tooltip holds the reason, which is only checked for being non-empty.
            EXPECT_FALSE(cell.data(Qt::ToolTipRole).toString().isEmpty()) << "the reason";
        }
    }
    ASSERT_GE(failedRow, 0);

    h.window->Command(ID_LIST_SELECT_FAILED);
    // Exactly one row is selected, the failed one.
    EXPECT_EQ(h.List()->CountRows(ROW_SELECTED), 1);
    EXPECT_TRUE(h.List()->RowStates(failedRow) & ROW_SELECTED);

    // Again: only the failed file is in the batch (and fails again).
    log.clear();
    QStringList sources;
    // Reads the batch's file table as the progress window appears, giving the sources of the
    // batch.
    QObject::connect(h.window.get(), &CTarnDlg::conversionStarting, [&sources](QWidget* progress) {
        const QAbstractItemModel* files = progress->findChild<QTreeView*>(QStringLiteral("files"))->model();
        for (int r = 0; r < files->rowCount(); ++r)
            sources << files->index(r, 0).data().toString();
    });
    ASSERT_TRUE(CommandEnabled(*h.window, ID_CONVERT_FAILED));
    // The log collector is still connected and fills the cleared `log` for this batch.
    h.window->Command(ID_CONVERT_FAILED);
    ASSERT_TRUE(h.WaitConverted());
    EXPECT_EQ(sources, QStringList{QStringLiteral("b.mp3")});
    // One new task line, so this second batch ran once.
    EXPECT_EQ(log.filter(QStringLiteral("Start a new converting task.")).size(), 1) << log.join('\n').toStdString();
    // The row fails again and keeps its Failed status.
    EXPECT_EQ(h.List()->CellText(failedRow, kColStatus), "Failed");
    EXPECT_EQ(FilesBelow(out.path()), (std::set<std::string>{"a.mp3", "c.mp3", "d.mp3"}));
}

// A row that cannot be read has no task: the window's batch still names it
// at the end, in the counts and by path, as the console's does.
TEST(MainWindow, AnUnreadableRowIsCountedAndNamedAtTheEnd)
{
    TempDir music, out;
    Copy("stereo44k_3s.mp3", music.file("a.mp3"));
    Copy("mono44k_3s.mp3", music.file("c.mp3"));
    // Text under an mp3 name; listing reads it as unreadable.
    WriteFileBytes(music.file("b.mp3"), "not audio at all, only words that look like nothing a decoder knows");
    MainHarness h([&](AppSettings& s) {
        s.DesDir = out.path() + "/";
        s.Jobs = 2;
    });
    BoxCatcher boxes; // mpg123's word on the file it cannot open, as the listing reads it
    h.SelectFolder(music.path());
    ASSERT_TRUE(h.WaitRun(1));
    ASSERT_EQ(h.List()->RowCount(), 3);
    // Rows sort a, b, c, so the unreadable b.mp3 is row 1.
    ASSERT_TRUE(h.List()->GetRowData(1).unreadable);
    QStringList log;
    CollectLogAndCloseWhenFinished(h, log);
    h.window->Command(ID_CONVERT);
    ASSERT_TRUE(h.WaitConverted());
    ASSERT_GE(log.size(), 3);
    // The summary is third from the end and the unreadable path second, before the final line.
    EXPECT_EQ(log[log.size() - 3], QStringLiteral("Summary: 2 converted, 0 failed, 0 skipped, 1 not readable."))
        << log.join('\n').toStdString();
    EXPECT_EQ(log[log.size() - 2], QString::fromStdString("Not readable: " + music.file("b.mp3")));
    // Only the two readable files were converted.
    EXPECT_EQ(FilesBelow(out.path()), (std::set<std::string>{"a.mp3", "c.mp3"}));
}

// While files convert the main window stays usable: the tree lists another
// folder, and what would change the batch's files or settings is refused
// with a message. Closing the window asks first; No leaves the batch going,
// Yes stops it and closes.
TEST(MainWindow, TheWindowStaysUsableWhileFilesConvert)
{
    TempDir music, other, out;
    for (const char* name : {"one.mp3", "two.mp3"})
        Copy("stereo44k_120s.mp3", music.file(name));
    Copy("tiny44k_1s.mp3", other.file("other.mp3"));
    MainHarness h([&](AppSettings& s) {
        s.DesDir = out.path() + "/";
        s.Jobs = 1;
    });
    h.SelectFolder(music.path());
    ASSERT_TRUE(h.WaitRun(1));
    int optionsOpened = 0;
    // Counts any Options dialog that opens and rejects it at once; the count stays zero if the
    // command is refused.
    QObject::connect(h.window.get(), &CTarnDlg::optionsOpening, [&](QDialog* d) {
        ++optionsOpened;
        QTimer::singleShot(0, d, [d] { d->reject(); });
    });
    QTest::keyClick(h.List(), Qt::Key_F3);
    // Converting right after F3 returns, and no modal window is active.
    ASSERT_TRUE(h.window->Converting());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the progress window is not modal";

    // Browsing: another folder's files replace the list while the batch runs.
    const int runs = h.finishedRuns;
    // Choosing another folder replaces the list while the batch goes on with its own files.
    h.SelectFolder(other.path());
    ASSERT_TRUE(h.WaitRun(runs + 1));
    ASSERT_EQ(h.List()->RowCount(), 1);
    EXPECT_EQ(h.List()->File(0).Name(), "other.mp3");
    EXPECT_TRUE(h.window->Converting());

    // Refused, each with a message: the settings, and a file of the list.
    {
        BoxCatcher boxes;
        h.window->Command(ID_OPTIONS);
        // Selects and focuses the new row so Delete Files has a target.
        h.List()->SetRowStates(0, ROW_SELECTED | ROW_FOCUSED);
        h.window->Command(ID_LIST_DELETE_FILES);
        h.window->Command(ID_FORMAT_FLAC);
        // Each of the three commands gave one box, all with the running-conversion text.
        ASSERT_EQ(boxes.Boxes().size(), 3);
        for (const CaughtBox& box : boxes.Boxes())
            EXPECT_TRUE(box.text.startsWith(QStringLiteral("Files are being converted."))) << box.text.toStdString();
    }
    EXPECT_EQ(optionsOpened, 0);
    // The refused Delete Files left the file on disk.
    EXPECT_TRUE(FileExists(other.file("other.mp3")));
    // The refused Format command left the output code where it was.
    EXPECT_EQ(h.store.settings.OutputFormat, 2);

    // Closing asks; No: the batch goes on.
    {
        // Answers No to any box shown while it is alive.
        BoxCatcher no(QMessageBox::No);
        h.window->close();
        ASSERT_EQ(no.Boxes().size(), 1);
        // The close first asks whether to cancel.
        EXPECT_EQ(no.Boxes()[0].text, QStringLiteral("Do You Want to Cancel?"));
    }
    EXPECT_TRUE(h.window->isVisible());
    ASSERT_TRUE(h.window->Converting());
    // Yes: stopped, and the window closes.
    {
        // Answers Yes this time: the batch is stopped and the window closes.
        BoxCatcher yes(QMessageBox::Yes);
        h.window->close();
    }
    EXPECT_FALSE(h.window->isVisible());
    EXPECT_FALSE(h.window->Converting());
    // No partly written output under a hidden name is left in the output folder.
    EXPECT_EQ(TempOutputBytes(out.path()), 0) << "nothing unfinished is left under a hidden name";
}

// The menus answer the keyboard: Alt and a menu's letter opens it, F10 the
// first one, whichever child has the focus.
TEST(MainWindow, MenusOpenFromTheKeyboard)
{
    MainHarness h;
    // Activated so key presses reach the window and its menu bar.
    h.window->activateWindow();
    h.List()->setFocus();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* menu;
    } cases[] = {{Qt::Key_F, Qt::AltModifier, "File"},
                 {Qt::Key_O, Qt::AltModifier, "Operation"},
                 {Qt::Key_H, Qt::AltModifier, "Help"},
                 {Qt::Key_F10, Qt::NoModifier, "File"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        // The key goes to the window; the menu may open a moment later.
        QTest::keyClick(h.window.get(), c.key, c.modifiers);
        EXPECT_TRUE(WaitFor([&] { return h.window->TopMenu(c.menu)->isVisible(); }, 2000));
        // Closes the menu and clears the bar's active item, so the next case starts with no menu
        // open.
        h.window->TopMenu(c.menu)->close();
        h.window->menuBar()->setActiveAction(nullptr);
        EXPECT_TRUE(WaitFor([&] { return !h.window->TopMenu(c.menu)->isVisible(); }, 2000));
    }
}

// Choosing a folder in the tree leaves the keyboard in the tree: the arrow
// keys go on walking it and list each folder they reach.
TEST(MainWindow, TheTreeKeepsTheFocusAfterAChoice)
{
    TempDir music;
    for (const char* folder : {"a", "b"}) {
        fs::create_directories(music.file(folder));
        // Folders a and b each hold a single file named after the folder.
        Copy("tiny44k_1s.mp3", music.file(std::string(folder) + "/" + folder + ".mp3"));
    }
    MainHarness h;
    h.window->activateWindow();
    h.SelectFolder(music.file("a"));
    ASSERT_TRUE(h.WaitIdle());
    QTreeWidget* tree = h.window->Tree();
    tree->setFocus();
    // The focus may arrive later on the offscreen platform, so the test waits for it.
    ASSERT_TRUE(WaitFor([&] { return tree->hasFocus(); }));
    const int runs = h.finishedRuns;
    // Down moves from a to b, which begins exactly one more run.
    QTest::keyClick(tree, Qt::Key_Down);
    ASSERT_TRUE(h.WaitRun(runs + 1));
    EXPECT_TRUE(tree->hasFocus()) << "focus went to "
                                  << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                                  : "nothing");
    EXPECT_EQ(h.window->Tree()->GetSelectedPath(), QString::fromStdString(music.file("b")));
    ASSERT_EQ(h.List()->RowCount(), 1);
    EXPECT_EQ(h.List()->CellText(0, kColName), "b.mp3");
}

// After a loading run the selection pane tells of the rows that are still
// highlighted, so Convert Selected never surprises.
TEST(MainWindow, TheSelectionPaneFollowsTheSelectionAfterAddingFiles)
{
    TempDir music;
    for (const char* n : {"a.mp3", "b.mp3"})
        Copy("tiny44k_1s.mp3", music.file(n));
    MainHarness h;
    h.hooks.files = {QString::fromStdString(music.file("a.mp3"))};
    // F6 is Add File(s); its picker returns only a.mp3.
    QTest::keyClick(h.window.get(), Qt::Key_F6); // Add File(s)
    ASSERT_TRUE(h.WaitRun(1));
    QTest::keyClick(h.List(), Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A selects the one row, and the pane reports it.
    ASSERT_TRUE(WaitFor([&] { return h.window->Pane(1)->text().startsWith(QStringLiteral("1 file(s) selected,")); }));

    h.hooks.files = {QString::fromStdString(music.file("b.mp3"))};
    // Adding b.mp3 keeps a.mp3 selected and does not select the new row.
    QTest::keyClick(h.window.get(), Qt::Key_F6);
    ASSERT_TRUE(h.WaitRun(2));
    ASSERT_EQ(h.List()->RowCount(), 2);
    ASSERT_EQ(h.List()->CountRows(ROW_SELECTED), 1) << "a.mp3 stays selected";
    // The pane still says one file is selected, matching the list.
    EXPECT_TRUE(h.window->Pane(1)->text().startsWith(QStringLiteral("1 file(s) selected,")))
        << h.window->Pane(1)->text().toStdString();
}
