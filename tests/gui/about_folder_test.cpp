// The about box and the folder picker.

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "gui/widgets/AboutDlg.h"
#include "gui/widgets/FolderDialog.h"
#include "gui/widgets/HyperLink.h"

namespace {

// Collects the texts of the plain labels under a widget in findChildren order. Hyperlinks and
// labels with empty text are left out, so the comparison below checks only the static captions and
// their order.
QStringList LabelTexts(QWidget* w)
{
    QStringList texts;
    for (QLabel* label : w->findChildren<QLabel*>())
        if (!qobject_cast<CHyperLink*>(label) && !label->text().isEmpty())
            texts << label->text();
    return texts;
}

TEST(AboutDlg, ShowsItsTextsAndLinks)
{
    CAboutDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("About Wavorin"));
    EXPECT_EQ(LabelTexts(&dlg),
              (QStringList{QStringLiteral("Wavorin"), QStringLiteral("Homepage:"), QStringLiteral("Support:"),
                           QStringLiteral("Thanks for using this FREEWARE. We hope you like it.")}));
    EXPECT_EQ(dlg.OkButton()->text(), QStringLiteral("OK"));

    // GetURL and the tooltip both carry the full target, scheme included. text() keeps the shorter
    // caption, which is checked after.
    EXPECT_EQ(dlg.HomepageLink()->GetURL(), QStringLiteral("https://wavorin.org"));
    EXPECT_EQ(dlg.HomepageLink()->toolTip(), QStringLiteral("https://wavorin.org"));
    EXPECT_EQ(dlg.SupportLink()->GetURL(), QStringLiteral("mailto:support@wavorin.org"));
    EXPECT_EQ(dlg.SupportLink()->toolTip(), QStringLiteral("mailto:support@wavorin.org"));
    // The shown texts stay as set, not the addresses.
    EXPECT_EQ(dlg.HomepageLink()->text(), QStringLiteral("wavorin.org"));
    EXPECT_EQ(dlg.SupportLink()->text(), QStringLiteral("support@wavorin.org"));

    // Nothing is cut off: every label gets at least the room its text needs.
    for (QLabel* label : dlg.findChildren<QLabel*>())
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
}

TEST(AboutDlg, OkCloses)
{
    CAboutDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The click must close the dialog and leave it accepted rather than rejected, so a caller
    // checking the result sees OK.
    QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(AboutDlg, SupportLinkOpensMail)
{
    CAboutDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    BoxCatcher boxes;
    // The offscreen platform has no mail program: the no-handler box.
    QTest::mouseClick(dlg.SupportLink(), Qt::LeftButton, {}, QPoint(2, 2));
    // Exactly one box is expected. Only the fixed prefix is checked, since the rest of the message
    // depends on the failure reported.
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(QStringLiteral("Unable to open hyperlink:\n\n")));
}

// ---------------------------------------------------------------------------

struct PickerRun {
    // The value DoModal returned, compared against CFolderDialog::Ok or Cancel. title and startDir
    // are read off the file dialog while it is open.
    int result = 0;
    QString title;
    QString startDir;
};

// Opens the picker, notes what it shows, then lets `answer` finish it.
PickerRun RunPicker(CFolderDialog& picker, std::function<void(QFileDialog*)> answer)
{
    // OnNextModal is armed before DoModal because DoModal blocks until the dialog closes. The
    // callback records title and folder, then hands the dialog to answer, which must accept or
    // reject it. Any other modal widget is closed at once so the run cannot hang. run is captured
    // by reference and outlives the callback, since DoModal returns first.
    PickerRun run;
    OnNextModal([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        if (!fd) {
            w->close();
            return;
        }
        run.title = fd->windowTitle();
        run.startDir = fd->directory().absolutePath();
        answer(fd);
    });
    run.result = picker.DoModal();
    return run;
}

TEST(FolderDialog, StartsInTheInitialFolderAndReturnsIt)
{
    QTemporaryDir dir;
    CFolderDialog picker(QStringLiteral("Specify the Output Folder"), dir.path());
    // accept is called through QDialog, so the file dialog closes on its current directory without
    // any typed path. The picker reports that directory in absolute form.
    PickerRun run = RunPicker(picker, [](QFileDialog* fd) { static_cast<QDialog*>(fd)->accept(); });
    EXPECT_EQ(run.title, QStringLiteral("Specify the Output Folder"));
    EXPECT_EQ(run.startDir, QDir(dir.path()).absolutePath());
    EXPECT_EQ(run.result, CFolderDialog::Ok);
    EXPECT_EQ(picker.GetFolderPath(), QDir(dir.path()).absolutePath());
}

TEST(FolderDialog, ChosenSubfolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Albums")));
    CFolderDialog picker(QStringLiteral("Add a Folder including sub-folders"), dir.path());
    PickerRun run = RunPicker(picker, [&](QFileDialog* fd) {
        // The user opens "Albums" and confirms.
        fd->setDirectory(dir.path() + QStringLiteral("/Albums"));
        static_cast<QDialog*>(fd)->accept();
    });
    EXPECT_EQ(run.result, CFolderDialog::Ok);
    // The result is the subfolder chosen inside the dialog, not the folder the picker started in.
    EXPECT_EQ(picker.GetFolderPath(), QDir(dir.path()).absolutePath() + QStringLiteral("/Albums"));
}

// An output folder not made yet (a new ~/Music) opens the picker where it
// would be made.
TEST(FolderDialog, AFolderNotMadeYetStartsAtTheNearestOneAboveIt)
{
    QTemporaryDir dir;
    // Two levels are missing here, Music and New. The picker skips both and starts in the
    // temporary folder.
    CFolderDialog picker(QStringLiteral("Specify the Output Folder"), dir.path() + QStringLiteral("/Music/New"));
    PickerRun run = RunPicker(picker, [](QFileDialog* fd) { fd->reject(); });
    EXPECT_EQ(run.startDir, QDir(dir.path()).absolutePath());
}

TEST(FolderDialog, MissingInitialFolderStartsAtHome)
{
    // The nearest existing folder above this path is the root, yet the picker starts in the home
    // folder. Cancelling gives Cancel and leaves GetFolderPath empty.
    CFolderDialog picker(QStringLiteral("Add a Folder excluding sub-folders"),
                         QStringLiteral("/nonexistent-wavorin/gone"));
    PickerRun run = RunPicker(picker, [](QFileDialog* fd) { fd->reject(); });
    EXPECT_EQ(run.startDir, QDir::home().absolutePath());
    EXPECT_EQ(run.result, CFolderDialog::Cancel);
    EXPECT_TRUE(picker.GetFolderPath().isEmpty());
}

} // namespace
