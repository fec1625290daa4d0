// The folder tree on temporary folder trees: filling and sorting, vanished
// folders, Refresh, the history, SetSelectedPath, the folder operations, the
// keys, colours and a share that does not answer.

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <memory>

#include "GuiTestSupport.h"
#include "base/Mounts.h"
#include "gui/tree/FileTreeCtrl.h"
#include "settings/AppSettings.h"

namespace fs = std::filesystem;

namespace {

// Collects the first-column texts in display order; a null node yields an empty list.
QStringList ChildTexts(const QTreeWidgetItem* node)
{
    QStringList texts;
    for (int i = 0; node && i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

// Returns the first child whose text matches exactly, or nullptr, so callers that dereference the
// result must be sure the child exists.
QTreeWidgetItem* ChildByText(const QTreeWidgetItem* node, const QString& text)
{
    for (int i = 0; node && i < node->childCount(); ++i)
        if (node->child(i)->text(0) == text)
            return node->child(i);
    return nullptr;
}

QString PathOf(const QTreeWidgetItem* node)
{
    // A node without info prints as "<no node>", so a failed comparison stays readable.
    const CFileTreeCtrlItemInfo* info = CFileTreeCtrl::Info(node);
    return info ? info->path : QStringLiteral("<no node>");
}

// The texts from the top node down to `node`.
QStringList Chain(const QTreeWidgetItem* node)
{
    QStringList texts;
    for (; node; node = node->parent())
        texts.prepend(node->text(0));
    return texts;
}

// A home folder with a Desktop in a temporary folder, a trash of its own, and
// a mount table naming "/" and, when asked, a network share.
class TreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProfileStore();
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path();
        home = root + "/home";
        fs::create_directories((home + "/Desktop").toStdString());
        // The old values are kept so TearDown can restore them. The tree finds the home folder
        // through HOME, and trashed folders land under root/data/Trash.
        m_oldHome = qgetenv("HOME");
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (root + "/data").toLocal8Bit());
        // Every test starts with a mount table that holds only the root file system.
        WriteMountTable({});
    }

    void TearDown() override
    {
        // The widget is destroyed before HOME is restored.
        tree.reset();
        qputenv("HOME", m_oldHome);
        // qgetenv cannot tell an unset variable from an empty one, so an empty saved value is
        // restored as unset.
        if (m_oldData.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_oldData);
    }

    // Extra mountinfo lines after the root file system's.
    void WriteMountTable(const QStringList& extra)
    {
        // The stream truncates the file, so each call replaces the whole table; the root file
        // system line is always written first.
        std::ofstream out((root + "/mountinfo").toStdString());
        out << "1 0 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
        for (const QString& line : extra)
            out << line.toStdString() << "\n";
    }

    void MakeDirs(const QStringList& relative)
    {
        for (const QString& r : relative)
            fs::create_directories((root + "/" + r).toStdString());
    }

    // Each call replaces the previous tree, which lets one test build it twice. The mount file is
    // set before Populate so the first fill reads it. The window is shown and exposed so that key
    // clicks, mouse clicks and visualItemRect work. LastDir is the saved folder that the initial
    // selection tries first.
    CFileTreeCtrl& Tree(const std::string& lastDir = {})
    {
        tree = std::make_unique<CFileTreeCtrl>();
        tree->SetMountTableFile(root + "/mountinfo");
        // The comma operator appends the path and then returns true, so the tests can read back
        // every path that was opened or asked for properties.
        tree->SetPathActions([this](const QString& p) { return opened << p, true; },
                             [this](const QString& p) { return propertiesOf << p, true; });
        tree->resize(400, 600);
        tree->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
        AppSettings settings;
        settings.LastDir = lastDir;
        tree->Populate(settings);
        return *tree;
    }

    // Selects `relative` (below the temporary folder) and returns its node.
    QTreeWidgetItem* Select(const QString& relative, bool expand = false)
    {
        tree->SetSelectedPath(root + "/" + relative, expand);
        // The EXPECT fails right at the call site when the folder could not be reached.
        EXPECT_EQ(tree->GetSelectedPath(), root + "/" + relative);
        return tree->currentItem();
    }

    static bool Exists(const QString& path) { return fs::exists(path.toStdString()); }

    QString root, home;
    std::unique_ptr<CFileTreeCtrl> tree;
    QStringList opened, propertiesOf;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldData;
};

// ---------------------------------------------------------------------------
// Filling

TEST_F(TreeTest, TopLevelIsTheDesktopWithHomeComputerAndNetworkFirst)
{
    MakeDirs({"home/Desktop/zz", "home/Desktop/Aa"});
    CFileTreeCtrl& t = Tree();
    ASSERT_EQ(t.topLevelItemCount(), 1);
    QTreeWidgetItem* desktop = t.topLevelItem(0);
    EXPECT_EQ(desktop, t.DesktopNode());
    // The profile node is named "home" after the home folder here. The three special nodes come
    // before the Desktop's own folders.
    EXPECT_EQ(ChildTexts(desktop), (QStringList{"home", "Computer", "Network", "Aa", "zz"}));
    EXPECT_EQ(PathOf(t.ProfileNode()), home);
    // Nothing was saved: Computer is selected, with "/" among its volumes.
    EXPECT_EQ(t.currentItem(), t.ComputerNode());
    t.ComputerNode()->setExpanded(true);
    EXPECT_EQ(ChildTexts(t.ComputerNode()), (QStringList{"File System (/)"}));
}

TEST_F(TreeTest, ExpandingShowsOnlySubfoldersSortedWithoutCase)
{
    // The listing must drop .hidden, file.txt and filelink, keep link because it leads to a
    // folder, and sort case-insensitively, which puts Delta between beta and gamma.
    MakeDirs({"home/work/beta/inner", "home/work/Alpha/.only-hidden", "home/work/gamma", "home/work/Delta",
              "home/work/.hidden"});
    std::ofstream((root + "/home/work/file.txt").toStdString()) << "x";
    fs::create_directory_symlink(root.toStdString() + "/home/work/gamma", root.toStdString() + "/home/work/link");
    fs::create_symlink(root.toStdString() + "/home/work/file.txt", root.toStdString() + "/home/work/filelink");
    Tree();
    QTreeWidgetItem* work = Select("home/work", true);
    ASSERT_TRUE(work->isExpanded());
    EXPECT_EQ(ChildTexts(work), (QStringList{"Alpha", "beta", "Delta", "gamma", "link"}));
    // Only "beta" has a subfolder that is shown.
    EXPECT_FALSE(CFileTreeCtrl::HasChildrenFlag(ChildByText(work, "Alpha")));
    EXPECT_TRUE(CFileTreeCtrl::HasChildrenFlag(ChildByText(work, "beta")));
    EXPECT_FALSE(CFileTreeCtrl::HasChildrenFlag(ChildByText(work, "gamma")));
    EXPECT_EQ(PathOf(ChildByText(work, "beta")), root + "/home/work/beta");
}

TEST_F(TreeTest, CollapsingAndExpandingAgainReadsTheDiskAgain)
{
    MakeDirs({"home/work/a", "home/work/b"});
    CFileTreeCtrl& t = Tree();
    QTreeWidgetItem* work = Select("home/work", true);
    ASSERT_EQ(ChildTexts(work), (QStringList{"a", "b"}));
    MakeDirs({"home/work/c"});
    fs::remove((root + "/home/work/a").toStdString());

    // Collapsing drops the children but keeps the expander, so the next expansion reads the disk
    // again and shows c but no longer a.
    work->setExpanded(false); // as the user's click does
    EXPECT_EQ(work->childCount(), 0);
    EXPECT_TRUE(CFileTreeCtrl::HasChildrenFlag(work));
    work->setExpanded(true);
    EXPECT_EQ(ChildTexts(work), (QStringList{"b", "c"}));
    EXPECT_EQ(t.currentItem(), work);
}

TEST_F(TreeTest, CollapsingAboveTheSelectionSelectsTheCollapsedNode)
{
    MakeDirs({"home/work/a/b"});
    CFileTreeCtrl& t = Tree();
    Select("home/work/a/b");
    // The current node is b; its parent is a, and a's parent is work.
    QTreeWidgetItem* work = t.currentItem()->parent()->parent();
    work->setExpanded(false);
    EXPECT_EQ(t.currentItem(), work);
    EXPECT_EQ(t.GetSelectedPath(), root + "/home/work");
}

TEST_F(TreeTest, ComputerListsVolumesRootFirstAndNetworkItsShares)
{
    MakeDirs({"vol", "share"});
    // The volume list must skip /proc and /run/user/0. The root volume is shown as "File System
    // (/)", and other volumes as their name followed by the mount point. The nfs4 mount appears
    // under Network instead, as its source followed by the mount point.
    WriteMountTable({"2 1 0:5 / /proc rw - proc proc rw", "3 1 0:6 / /run/user/0 rw - tmpfs tmpfs rw",
                     "4 1 8:2 / " + root + "/vol rw - ext4 /dev/sda2 rw",
                     "5 1 0:40 / " + root + "/share rw - nfs4 nas:/export rw"});
    CFileTreeCtrl& t = Tree();
    t.ComputerNode()->setExpanded(true);
    EXPECT_EQ(ChildTexts(t.ComputerNode()), (QStringList{"File System (/)", "vol (" + root + "/vol)"}));
    QTreeWidgetItem* network = t.NetworkNode();
    network->setExpanded(true);
    ASSERT_EQ(ChildTexts(network), (QStringList{"nas:/export (" + root + "/share)"}));
    const CFileTreeCtrlItemInfo* share = CFileTreeCtrl::Info(network->child(0));
    ASSERT_TRUE(share->network);
    EXPECT_EQ(share->network->fsType, "nfs4");
    // The share gets an expander without being listed, so the first real access happens only when
    // the user expands it.
    EXPECT_TRUE(CFileTreeCtrl::HasChildrenFlag(network->child(0))); // never probed
}

TEST_F(TreeTest, NetworkWithoutSharesStaysEmpty)
{
    CFileTreeCtrl& t = Tree();
    t.NetworkNode()->setExpanded(true);
    EXPECT_EQ(t.NetworkNode()->childCount(), 0);
    // Expanding Network with no shares leaves it collapsed and clears its expander.
    EXPECT_FALSE(t.NetworkNode()->isExpanded());
    EXPECT_FALSE(CFileTreeCtrl::HasChildrenFlag(t.NetworkNode()));
}

TEST_F(TreeTest, ExpandBranchOpensEverythingBelowButNoLinksOrOtherMounts)
{
    // up links back to work and would make the expansion endless; mnt is a separate mount point;
    // other lies outside the branch being expanded.
    MakeDirs({"home/work/a/a1/a2", "home/work/b/b1", "home/work/mnt/inside", "home/other/o1"});
    fs::create_directory_symlink((root + "/home/work").toStdString(), (root + "/home/work/a/a1/up").toStdString());
    WriteMountTable({"4 1 8:2 / " + home + "/work/mnt rw - ext4 /dev/sda2 rw"});
    CFileTreeCtrl& t = Tree();
    QTreeWidgetItem* work = Select("home/work");
    t.ExpandBranch(work);
    QTreeWidgetItem* a1 = ChildByText(ChildByText(work, "a"), "a1");
    ASSERT_NE(a1, nullptr);
    EXPECT_TRUE(a1->isExpanded());
    EXPECT_EQ(ChildTexts(a1), (QStringList{"a2", "up"}));
    EXPECT_FALSE(ChildByText(a1, "up")->isExpanded()); // the link back up stays closed
    EXPECT_TRUE(ChildByText(work, "b")->isExpanded());
    EXPECT_FALSE(ChildByText(work, "mnt")->isExpanded());
    EXPECT_FALSE(ChildByText(t.ProfileNode(), "other")->isExpanded());
}

// ---------------------------------------------------------------------------
// Vanished folders and Refresh

TEST_F(TreeTest, SelectingAFolderDeletedOutsideRemovesItsNode)
{
    MakeDirs({"home/work/a", "home/work/gone"});
    CFileTreeCtrl& t = Tree();
    QTreeWidgetItem* work = Select("home/work", true);
    fs::remove((root + "/home/work/gone").toStdString());
    // The spy and the back count show that picking a vanished folder adds neither a listing nor a
    // history entry.
    QSignalSpy changed(&t, &CFileTreeCtrl::SelChanged);
    const int back = t.BackCount();

    // The removal happens after the selection, not inside setCurrentItem, hence the WaitFor.
    t.setCurrentItem(ChildByText(work, "gone")); // as a click does
    ASSERT_TRUE(WaitFor([&] { return work->childCount() == 1; }));
    EXPECT_EQ(ChildTexts(work), (QStringList{"a"}));
    EXPECT_EQ(t.currentItem(), nullptr);
    EXPECT_EQ(t.GetSelectedPath(), QString());
    EXPECT_EQ(changed.count(), 0); // nothing for the owner to list
    EXPECT_EQ(t.BackCount(), back);
    EXPECT_TRUE(CFileTreeCtrl::HasChildrenFlag(work)); // "a" is still there
}

TEST_F(TreeTest, ExpandingAFolderDeletedOutsideRemovesItsNode)
{
    MakeDirs({"home/work/gone/sub"});
    CFileTreeCtrl& t = Tree();
    QTreeWidgetItem* work = Select("home/work", true);
    // remove_all is used because gone still holds sub.
    fs::remove_all((root + "/home/work/gone").toStdString());
    ChildByText(work, "gone")->setExpanded(true);
    ASSERT_TRUE(WaitFor([&] { return work->childCount() == 0; }));
    EXPECT_FALSE(CFileTreeCtrl::HasChildrenFlag(work));
    // work loses its last child and its expander, while the selection stays on it.
    EXPECT_EQ(t.currentItem(), work);
}

TEST_F(TreeTest, RefreshSelectsTheSelectedFolderAgainAsExpandedAsItWas)
{
    MakeDirs({"home/work/a/b/c", "home/other"});
    CFileTreeCtrl& t = Tree();
    Select("home/work/a", true);
    MakeDirs({"home/work/a/new"});

    // Refresh rebuilds the tree, reselects the folder and expands it again because it was
    // expanded; the new folder appears after b.
    t.Refresh();
    EXPECT_EQ(t.GetSelectedPath(), root + "/home/work/a");
    EXPECT_TRUE(t.currentItem()->isExpanded());
    EXPECT_EQ(ChildTexts(t.currentItem()), (QStringList{"b", "new"}));

    Select("home/other");
    t.Refresh();
    EXPECT_EQ(t.GetSelectedPath(), root + "/home/other");
    // home/other was not expanded before Refresh and stays collapsed.
    EXPECT_FALSE(t.currentItem()->isExpanded());
}

// ---------------------------------------------------------------------------
// History

TEST_F(TreeTest, BackTwiceThenANewSelectionKeepsTheForwardList)
{
    // Select a, b, c, then go back twice to a; the forward list now holds b and c. Selecting d
    // does not clear it. Each forward step pushes the current folder onto the back list, so going
    // back retraces c, then b, then d.
    MakeDirs({"home/a", "home/b", "home/c", "home/d"});
    CFileTreeCtrl& t = Tree();
    for (const char* name : {"a", "b", "c"})
        Select(QStringLiteral("home/") + name);
    t.GoBack();
    EXPECT_EQ(t.GetSelectedPath(), home + "/b");
    t.GoBack();
    EXPECT_EQ(t.GetSelectedPath(), home + "/a");
    EXPECT_EQ(t.ForwardCount(), 2);

    Select("home/d");
    EXPECT_EQ(t.ForwardCount(), 2);
    EXPECT_TRUE(t.CanGoForward());
    t.GoForward();
    EXPECT_EQ(t.GetSelectedPath(), home + "/b");
    t.GoForward();
    EXPECT_EQ(t.GetSelectedPath(), home + "/c");
    EXPECT_FALSE(t.CanGoForward());
    // Going back returns through the forward steps and the selection of "d".
    t.GoBack();
    EXPECT_EQ(t.GetSelectedPath(), home + "/b");
    t.GoBack();
    EXPECT_EQ(t.GetSelectedPath(), home + "/d");
}

TEST_F(TreeTest, TwentyFiveNavigationsLeaveTwentyOneBackEntries)
{
    QStringList names;
    // Zero-padded names, f00 to f24.
    for (int i = 0; i < 25; ++i)
        names << QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
    for (const QString& n : names)
        MakeDirs({"home/" + n});
    CFileTreeCtrl& t = Tree();
    t.ProfileNode()->setExpanded(true);
    for (const QString& n : names)
        t.setCurrentItem(ChildByText(t.ProfileNode(), n));
    EXPECT_EQ(t.BackCount(), CFileTreeCtrl::kHistoryDepth + 1);
    // The newest entries are kept: back leads to f23, then f22.
    t.GoBack();
    EXPECT_EQ(t.GetSelectedPath(), home + "/f23");
    t.GoBack();
    EXPECT_EQ(t.GetSelectedPath(), home + "/f22");
}

TEST_F(TreeTest, HistoryEntriesOfRemovedNodesAreSkipped)
{
    MakeDirs({"home/a/inner", "home/b"});
    CFileTreeCtrl& t = Tree();
    Select("home/b");
    Select("home/a/inner");
    Select("home/b");
    // Collapsing "a" removes "inner", the newest back entry.
    t.ProfileNode()->child(0)->setExpanded(false);
    Select("home/b");
    t.GoBack();
    // Back must land on a folder that still has a node, never on the removed inner.
    EXPECT_EQ(t.GetSelectedPath(), home + "/a");
}

// ---------------------------------------------------------------------------
// SetSelectedPath

TEST_F(TreeTest, SetSelectedPathWalksDownFromTheRightRoot)
{
    MakeDirs({"home/Desktop/d1/d2", "home/Music/Rock", "home/music", "elsewhere/x/y", "share/s1/s2"});
    // The cifs source "//nas/music" becomes the share's label under Network.
    WriteMountTable({"5 1 0:40 / " + root + "/share rw - cifs //nas/music rw"});
    CFileTreeCtrl& t = Tree();

    // The Desktop path is walked from the top Desktop node, not through home, and the trailing
    // slash is accepted.
    t.SetSelectedPath(home + "/Desktop/d1/d2/");
    EXPECT_EQ(Chain(t.currentItem()), (QStringList{"Desktop", "d1", "d2"}));
    // The exact name wins; another case is the fallback.
    t.SetSelectedPath(home + "/music");
    EXPECT_EQ(PathOf(t.currentItem()), home + "/music");
    // The leading spaces are trimmed, and MUSIC/rock matches Music/Rock only because no exact-case
    // folder exists there.
    t.SetSelectedPath("  " + home + "/MUSIC/rock");
    EXPECT_EQ(PathOf(t.currentItem()), home + "/Music/Rock");
    t.SetSelectedPath(root + "/share/s1/s2");
    EXPECT_EQ(Chain(t.currentItem()),
              (QStringList{"Desktop", "Network", "//nas/music (" + root + "/share)", "s1", "s2"}));
    // elsewhere lies under neither home nor a share, so the walk goes through Computer and the
    // root volume and then one node per part.
    t.SetSelectedPath(root + "/elsewhere/x/y");
    EXPECT_EQ(Chain(t.currentItem()).mid(0, 3), (QStringList{"Desktop", "Computer", "File System (/)"}));
    EXPECT_EQ(PathOf(t.currentItem()), root + "/elsewhere/x/y");
}

TEST_F(TreeTest, SetSelectedPathStopsWhereThePathEnds)
{
    MakeDirs({"home/work/a"});
    CFileTreeCtrl& t = Tree();
    // The last part missing: its parent is selected, and not expanded further.
    t.SetSelectedPath(home + "/work/a/missing", true);
    EXPECT_EQ(t.GetSelectedPath(), home + "/work/a");
    // A middle part missing: the walk stops, and nothing more is selected.
    t.SetSelectedPath(home + "/missing/deeper");
    EXPECT_EQ(t.GetSelectedPath(), home + "/work/a");
}

TEST_F(TreeTest, InitialSelectionIsTheLastFolderWhenItExists)
{
    MakeDirs({"home/Music/Albums"});
    CFileTreeCtrl& t = Tree((home + "/Music/Albums").toStdString());
    EXPECT_EQ(t.GetSelectedPath(), home + "/Music/Albums");
    // The second tree replaces the first; a saved folder that is gone falls back to Computer.
    CFileTreeCtrl& again = Tree((home + "/Music/Gone").toStdString());
    EXPECT_EQ(again.currentItem(), again.ComputerNode());
}

// ---------------------------------------------------------------------------
// Folder operations

TEST_F(TreeTest, CreateFolderTakesTheNextFreeNameAndOpensTheEditor)
{
    // Both rounds must give the same result, whether the parent's children were already read or
    // not. "New Folder" is taken, so the next free name is "New Folder (2)".
    for (const bool filledBefore : {true, false}) {
        SCOPED_TRACE(filledBefore ? "parent filled" : "parent never filled");
        // The previous round renamed its folder to Live, so work is rebuilt from scratch.
        fs::remove_all((root + "/home/work").toStdString());
        MakeDirs({"home/work/New Folder", "home/work/other"});
        CFileTreeCtrl& t = Tree();
        QTreeWidgetItem* work = Select("home/work", filledBefore);
        ASSERT_EQ(work->childCount(), filledBefore ? 2 : 0);

        QTreeWidgetItem* made = t.CreateFolder(work);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(fs::is_directory((root + "/home/work/New Folder (2)").toStdString()));
        // Exactly one node of that name, even when the parent had to be filled from disk during
        // creation; the count would catch a duplicate node.
        EXPECT_EQ(ChildTexts(work).count("New Folder (2)"), 1);
        // "New Folder", "other" and the new folder.
        EXPECT_EQ(work->childCount(), 3);
        EXPECT_EQ(t.currentItem(), made);
        EXPECT_TRUE(t.IsEditingName());
        auto* editor = t.findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), "New Folder (2)");

        // Typing the wanted name renames it at once.
        editor->selectAll();
        QTest::keyClicks(editor, "Live");
        QTest::keyClick(editor, Qt::Key_Return);
        // The rename is applied after the editor closes, hence the WaitFor.
        ASSERT_TRUE(WaitFor([&] { return made->text(0) == "Live"; }));
        EXPECT_TRUE(fs::is_directory((root + "/home/work/Live").toStdString()));
        EXPECT_FALSE(Exists(root + "/home/work/New Folder (2)"));
        EXPECT_EQ(PathOf(made), root + "/home/work/Live");
    }
}

TEST_F(TreeTest, CreateFolderInAFolderWithoutSubfoldersGivesItAnExpander)
{
    MakeDirs({"home/empty"});
    CFileTreeCtrl& t = Tree();
    // Expanding a folder with no subfolders leaves it without children and without the flag.
    QTreeWidgetItem* empty = Select("home/empty", true);
    ASSERT_FALSE(CFileTreeCtrl::HasChildrenFlag(empty));
    QTreeWidgetItem* made = t.CreateFolder(empty);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->text(0), "New Folder");
    EXPECT_TRUE(empty->isExpanded());
    // After the creation the parent is expanded and shows an expander even though it had none
    // before.
    EXPECT_EQ(empty->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

TEST_F(TreeTest, CreateFolderOnNetworkOrComputerDoesNothing)
{
    MakeDirs({"share"});
    // None of these nodes is a folder the tree creates in; the share node is checked by its mount
    // point on disk as well.
    WriteMountTable({"5 1 0:40 / " + root + "/share rw - nfs nas:/export rw"});
    CFileTreeCtrl& t = Tree();
    t.NetworkNode()->setExpanded(true);
    EXPECT_EQ(t.CreateFolder(t.NetworkNode()), nullptr);
    EXPECT_EQ(t.CreateFolder(t.NetworkNode()->child(0)), nullptr);
    EXPECT_EQ(t.CreateFolder(t.ComputerNode()), nullptr);
    EXPECT_FALSE(Exists(root + "/share/New Folder"));
}

TEST_F(TreeTest, RenamingToATakenNameLeavesTheNodeUnchanged)
{
    MakeDirs({"home/work/a/inner", "home/work/b"});
    CFileTreeCtrl& t = Tree();
    QTreeWidgetItem* a = Select("home/work/a", true);
    BoxCatcher boxes;
    // A clash shows one box and returns false; the node text, its path and the folder on disk all
    // stay as they were.
    EXPECT_FALSE(t.EndLabelEdit(a, "b"));
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_EQ(boxes.Boxes()[0].text, "Cannot rename \"a\": a file or folder named \"b\" already exists.");
    EXPECT_EQ(a->text(0), "a");
    EXPECT_EQ(PathOf(a), root + "/home/work/a");
    EXPECT_TRUE(Exists(root + "/home/work/a/inner"));

    // A slash in the name is refused with a box of its own, while an empty name is refused
    // silently.
    EXPECT_FALSE(t.EndLabelEdit(a, "x/y"));
    EXPECT_EQ(boxes.Boxes().size(), 2);
    EXPECT_FALSE(t.EndLabelEdit(a, "")); // a cancelled edit
    EXPECT_EQ(boxes.Boxes().size(), 2);

    // A rename that works carries the expanded children along.
    ASSERT_TRUE(t.EndLabelEdit(a, "c"));
    EXPECT_EQ(PathOf(a->child(0)), root + "/home/work/c/inner");
    t.setCurrentItem(a->child(0));
    EXPECT_EQ(t.GetSelectedPath(), root + "/home/work/c/inner");
}

TEST_F(TreeTest, DeletingTheOnlySubfolderSelectsTheParentWithoutExpander)
{
    MakeDirs({"home/work/only/x"});
    CFileTreeCtrl& t = Tree();
    QTreeWidgetItem* work = Select("home/work", true);
    Select("home/work/only");
    // With Yes as the answer, Shift+Delete deletes the folder permanently and leaves no copy in
    // the trash.
    BoxCatcher boxes(QMessageBox::Yes);
    QTest::keyClick(&t, Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_EQ(boxes.Boxes()[0].text,
              "Are you sure you want to permanently delete the folder \"only\" and everything in it?");
    // The message under the EXPECT explains why No must be the default button.
    EXPECT_EQ(boxes.Boxes()[0].defaultButton, int(QMessageBox::No)) << "Enter alone deletes nothing";
    EXPECT_FALSE(Exists(root + "/home/work/only"));
    EXPECT_FALSE(Exists(root + "/data/Trash/files/only"));
    EXPECT_EQ(t.currentItem(), work);
    EXPECT_EQ(work->childCount(), 0);
    EXPECT_FALSE(CFileTreeCtrl::HasChildrenFlag(work));
}

TEST_F(TreeTest, DeleteMovesToTheTrashAndSelectsTheNeighbour)
{
    MakeDirs({"home/work/a", "home/work/b/x", "home/work/c"});
    CFileTreeCtrl& t = Tree();
    QTreeWidgetItem* work = Select("home/work", true);
    Select("home/work/b");
    BoxCatcher boxes;
    // A plain Delete asks a different question and moves the folder to the trash; because SetUp
    // points XDG_DATA_HOME at root/data, the folder turns up at root/data/Trash/files/b.
    QTest::keyClick(&t, Qt::Key_Delete);
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_EQ(boxes.Boxes()[0].text, "Are you sure you want to move the folder \"b\" to the trash?");
    EXPECT_FALSE(Exists(root + "/home/work/b"));
    EXPECT_TRUE(fs::is_directory((root + "/data/Trash/files/b/x").toStdString()));
    EXPECT_EQ(ChildTexts(work), (QStringList{"a", "c"}));
    EXPECT_EQ(t.GetSelectedPath(), root + "/home/work/a"); // the previous sibling
    // The first child has no previous sibling: the next one follows.
    QTest::keyClick(&t, Qt::Key_Delete);
    EXPECT_EQ(t.GetSelectedPath(), root + "/home/work/c");
}

TEST_F(TreeTest, AnsweringNoKeepsTheFolder)
{
    MakeDirs({"home/work/keep"});
    CFileTreeCtrl& t = Tree();
    QTreeWidgetItem* keep = Select("home/work/keep");
    // Escape on the question counts as No: DeleteItemPath returns false and the selection stays.
    OnNextModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_FALSE(t.DeleteItemPath(keep, false));
    EXPECT_TRUE(Exists(root + "/home/work/keep"));
    EXPECT_EQ(t.currentItem(), keep);
}

TEST_F(TreeTest, RenameAndDeleteOnDesktopComputerAndMountPointsDoNothing)
{
    MakeDirs({"home/vol/inside", "share"});
    WriteMountTable(
        {"4 1 8:2 / " + home + "/vol rw - ext4 /dev/sda2 rw", "5 1 0:40 / " + root + "/share rw - nfs nas:/export rw"});
    CFileTreeCtrl& t = Tree();
    t.NetworkNode()->setExpanded(true);
    t.ComputerNode()->setExpanded(true);
    t.ProfileNode()->setExpanded(true);
    // vol is a mount point that is met as an ordinary folder under the home folder.
    QTreeWidgetItem* volumeFolder = ChildByText(t.ProfileNode(), "vol"); // a mount point met as a folder
    ASSERT_NE(volumeFolder, nullptr);
    // The four special nodes, the root volume, the share and the mount-point folder. Each must
    // refuse to rename or delete, whether to the trash or permanently, without showing a single
    // box.
    const QList<QTreeWidgetItem*> nodes{t.DesktopNode(), t.ComputerNode(),           t.NetworkNode(),
                                        t.ProfileNode(), t.ComputerNode()->child(0), t.NetworkNode()->child(0),
                                        volumeFolder};
    BoxCatcher boxes;
    for (QTreeWidgetItem* node : nodes) {
        SCOPED_TRACE(node->text(0).toStdString());
        const QString text = node->text(0);
        EXPECT_FALSE(t.RenameItem(node));
        EXPECT_FALSE(t.IsEditingName());
        EXPECT_FALSE(t.EndLabelEdit(node, "renamed"));
        EXPECT_FALSE(t.DeleteItemPath(node, false));
        EXPECT_FALSE(t.DeleteItemPath(node, true));
        EXPECT_EQ(node->text(0), text);
    }
    EXPECT_TRUE(boxes.Boxes().isEmpty());
    EXPECT_TRUE(Exists(home + "/vol/inside"));
    EXPECT_TRUE(Exists(root + "/share"));
    EXPECT_FALSE(Exists(home + "/renamed"));
}

// ---------------------------------------------------------------------------
// Keys, mouse, colours

TEST_F(TreeTest, KeysOfTheTree)
{
    MakeDirs({"home/a/b", "home/c"});
    CFileTreeCtrl& t = Tree();
    Select("home/c");
    Select("home/a/b");
    const QString b = home + "/a/b";

    // Return opens and Alt+Return asks for properties, both through the actions Tree() installed.
    // Backspace goes to the parent. Alt+Left goes back to b and Alt+Right forward to a. F5
    // refreshes and keeps the selection. F2 starts editing the name.
    QTest::keyClick(&t, Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{b});
    QTest::keyClick(&t, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(propertiesOf, QStringList{b});
    QTest::keyClick(&t, Qt::Key_Backspace);
    EXPECT_EQ(t.GetSelectedPath(), home + "/a");
    QTest::keyClick(&t, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(t.GetSelectedPath(), b);
    QTest::keyClick(&t, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(t.GetSelectedPath(), home + "/a");
    MakeDirs({"home/a/new"});
    QTest::keyClick(&t, Qt::Key_F5);
    EXPECT_EQ(t.GetSelectedPath(), home + "/a");
    QTest::keyClick(&t, Qt::Key_F2);
    ASSERT_TRUE(t.IsEditingName());
    // While the name is typed every key is the editor's.
    auto* editor = t.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Inside the editor Backspace deletes a character instead of going to the parent folder, and
    // Escape cancels, so a keeps its name.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(t.GetSelectedPath(), home + "/a");
    EXPECT_TRUE(Exists(home + "/a"));
}

TEST_F(TreeTest, RightClickSelectsTheNodeUnderTheCursorOrNone)
{
    MakeDirs({"home/a", "home/b"});
    CFileTreeCtrl& t = Tree();
    Select("home/a");
    QTreeWidgetItem* b = ChildByText(t.ProfileNode(), "b");
    QSignalSpy popups(&t, &CFileTreeCtrl::PopupRequested);
    const QRect row = t.visualItemRect(b);
    // A click near the right edge of b's row, away from its text, still selects b. The second
    // click lands below the last row and clears the selection. Both clicks ask for a popup.
    QTest::mouseClick(t.viewport(), Qt::RightButton, {}, QPoint(t.viewport()->width() - 5, row.center().y()));
    EXPECT_EQ(t.currentItem(), b);
    QTest::mouseClick(t.viewport(), Qt::RightButton, {}, QPoint(5, t.viewport()->height() - 5));
    EXPECT_EQ(t.currentItem(), nullptr);
    EXPECT_EQ(t.GetSelectedPath(), QString());
    EXPECT_EQ(popups.count(), 2);
}

TEST_F(TreeTest, CompressedFoldersAreBlueAndEncryptedOnesRed)
{
    MakeDirs({"home/work/plain", "home/work/packed", "home/work/secret", "home/work/both"});
    CFileTreeCtrl& t = Tree();
    // Test file systems keep neither flag: the listing says which folder has which.
    t.SetFolderLister(
        [](const std::string& folder, std::vector<SubfolderEntry>& out, const std::vector<std::string>& untouchable) {
            const bool ok = ListSubfolders(folder, out, untouchable);
            for (SubfolderEntry& e : out) {
                e.compressed = e.name == "packed" || e.name == "both";
                e.encrypted = e.name == "secret" || e.name == "both";
            }
            return ok;
        });
    QTreeWidgetItem* work = Select("home/work", true);
    const auto colour = [&](const char* name) { return ChildByText(work, name)->foreground(0).color(); };
    EXPECT_EQ(colour("packed"), QColor(0, 0, 255));
    EXPECT_EQ(colour("secret"), QColor(255, 0, 0));
    // A folder that is both compressed and encrypted is shown blue, so compression wins.
    EXPECT_EQ(colour("both"), QColor(0, 0, 255));
    // A folder with neither flag gets no brush and keeps the default colour.
    EXPECT_EQ(ChildByText(work, "plain")->foreground(0).style(), Qt::NoBrush);
}

// ---------------------------------------------------------------------------
// A share that does not answer

TEST_F(TreeTest, AShareThatHangsNeverFreezesTheWindow)
{
    MakeDirs({"share/s1/s2", "home/work"});
    const std::string share = (root + "/share").toStdString();
    WriteMountTable({"5 1 0:40 / " + root + "/share rw - nfs4 nas:/export rw"});
    // The promise is released only at the end. Its shared_future is copied into the lister, so
    // every listing at or below the share blocks until then.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> gate = release->get_future().share();
    CFileTreeCtrl& t = Tree();
    // The tree waits at most 400 ms for a listing; the 1500 ms and 300 ms limits below are
    // measured against this.
    t.SetWaitMs(400);
    t.SetFolderLister([gate, share](const std::string& folder, std::vector<SubfolderEntry>& out,
                                    const std::vector<std::string>& untouchable) {
        if (IsPathAtOrBelow(folder, share))
            gate.wait();
        return ListSubfolders(folder, out, untouchable);
    });
    t.NetworkNode()->setExpanded(true);
    QTreeWidgetItem* node = t.NetworkNode()->child(0);
    ASSERT_NE(node, nullptr);

    QElapsedTimer clock;
    clock.start();
    // The lister blocks, so returning in time means the listing was given up after the wait; the
    // share stays collapsed and empty.
    node->setExpanded(true);
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(node->childCount(), 0);
    EXPECT_FALSE(node->isExpanded());
    // Known to hang: no second wait, and nothing else on the share waits either.
    clock.restart();
    // Both calls must return faster than one more 400 ms wait, which shows the share is remembered
    // as hanging and neither the expansion nor the path walk waits again.
    node->setExpanded(true);
    t.SetSelectedPath(root + "/share/s1");
    EXPECT_LT(clock.elapsed(), 300); // one more wait would take 400 ms
    // s1 cannot be reached, so the walk stops at the share node.
    EXPECT_EQ(t.currentItem(), node);
    // The rest of the tree goes on working.
    Select("home/work");

    // When the share answers at last, the folders the user asked for appear.
    release->set_value();
    ASSERT_TRUE(WaitFor([&] { return node->childCount() == 1 && node->isExpanded(); }));
    EXPECT_EQ(ChildTexts(node), QStringList{"s1"});
    // Once the share has answered, a path below it is walked as usual.
    t.SetSelectedPath(root + "/share/s1/s2");
    EXPECT_EQ(t.GetSelectedPath(), root + "/share/s1/s2");
}

} // namespace
