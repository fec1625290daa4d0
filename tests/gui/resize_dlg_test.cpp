// The resizable dialog base: anchor rules, the size grip, saved placement.

#include <QDir>
#include <QFrame>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/widgets/ProfileStore.h"
#include "gui/widgets/ResizeDlg.h"
#include "gui/widgets/SizeGripExt.h"

namespace {

// The profile group that the placement tests save to and read from. A saving dialog and a
// restoring dialog meet only if both are given this same section.
const QString kMainSection = QStringLiteral("{08498238-9FCE-4F3C-861C-BE77C5E25FD5}");

// Builds a parentless top-level window with min, max and close buttons, so that showMaximized and
// showNormal can be exercised. The size is set before show, so every test knows the starting
// geometry. Controls created with the dialog as parent are deleted with it when the unique_ptr
// goes.
std::unique_ptr<CResizeDlg> MakeDialog(const QSize& size)
{
    auto dlg =
        std::make_unique<CResizeDlg>(nullptr, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    dlg->resize(size);
    return dlg;
}

// One table row: a control's starting rectangle, its horizontal and vertical anchor modes, the
// dialog sizes to pass through, and the final rectangle expected.
struct AnchorCase {
    const char* name;
    AnchorMode hMode;
    AnchorMode vMode;
    QRect start;              // control rectangle in a 400 x 300 dialog
    std::vector<QSize> sizes; // the dialog is resized to each in turn
    QRect expected;           // where the control ends up
};

// gtest calls this to print the parameter in failure output. Printing the name keeps messages
// short, instead of a byte dump of the struct.
void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }

class AnchorTest : public ::testing::TestWithParam<AnchorCase> {
protected:
    // Clears the profile store so no placement left by another test can change the dialog's 400 x
    // 300 start.
    void SetUp() override { ResetProfileStore(); }
};

TEST_P(AnchorTest, ControlFollowsItsModes)
{
    const AnchorCase& c = GetParam();
    auto dlg = MakeDialog(QSize(400, 300));
    auto* control = new QFrame(dlg.get());
    control->setGeometry(c.start);
    // The control is registered before the first show, so its offsets are taken against the 400 x
    // 300 client area that the table's numbers assume.
    dlg->AddAnchoredControl(control, c.hMode, c.vMode);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    // Each expected rectangle is computed from 400 x 300. A window manager that changed the size
    // at show would make every case meaningless, so the test stops here.
    ASSERT_EQ(dlg->size(), QSize(400, 300));

    // Each resize is waited for before the next, so the dialog handles each step as its own delta.
    // Worked example for "steps": going to 500 x 330 moves the control from 100 to 200 and
    // stretches its height from 20 to 50. Going on to 350 x 310 gives left 200 - 150 = 50 and
    // height 50 - 20 = 30.
    for (const QSize& size : c.sizes)
        ASSERT_TRUE(ResizeAndWait(dlg.get(), size)) << size.width() << "x" << size.height();

    EXPECT_EQ(control->geometry(), c.expected);
}

// Centre ratios: (100+40)/400 = 0.35 and (50+10)/300 = 0.2.
// In 455 x 367: left = trunc(0.35*455 - 40) = trunc(119.25) = 119, top = trunc(0.2*367 - 10) = 63.
INSTANTIATE_TEST_SUITE_P(
    Modes, AnchorTest,
    ::testing::Values(
        AnchorCase{"none", ANCHOR_NONE, ANCHOR_NONE, {100, 50, 80, 20}, {{500, 360}}, {100, 50, 80, 20}},
        AnchorCase{"stretch", ANCHOR_STRETCH, ANCHOR_STRETCH, {100, 50, 80, 20}, {{500, 360}}, {100, 50, 180, 80}},
        AnchorCase{"move", ANCHOR_MOVE, ANCHOR_MOVE, {100, 50, 80, 20}, {{500, 360}}, {200, 110, 80, 20}},
        AnchorCase{"centre", ANCHOR_CENTRE, ANCHOR_CENTRE, {100, 50, 80, 20}, {{455, 367}}, {119, 63, 80, 20}},
        AnchorCase{"stretch_move", ANCHOR_STRETCH, ANCHOR_MOVE, {100, 50, 80, 20}, {{500, 360}}, {100, 110, 180, 20}},
        AnchorCase{"none_centre", ANCHOR_NONE, ANCHOR_CENTRE, {100, 50, 80, 20}, {{300, 200}}, {100, 30, 80, 20}},
        // Each resize applies the change since the previous one.
        AnchorCase{"steps", ANCHOR_MOVE, ANCHOR_STRETCH, {100, 50, 80, 20}, {{500, 330}, {350, 310}}, {50, 50, 80, 30}},
        // Shrinking past the control's width and growing back: the stored
        // width went to -20, so growing by 150 gives 130.
        AnchorCase{"stretch_below_zero",
                   ANCHOR_STRETCH,
                   ANCHOR_NONE,
                   {100, 50, 80, 20},
                   {{300, 300}, {450, 300}},
                   {100, 50, 130, 20}},
        // Back to the start size: a centred control is exactly where it was.
        AnchorCase{"centre_round_trip",
                   ANCHOR_CENTRE,
                   ANCHOR_CENTRE,
                   {101, 51, 81, 21},
                   {{433, 351}, {400, 300}},
                   {101, 51, 81, 21}},
        // Negative positions truncate toward zero: 49.5/400 * 120 - 40.5 = -25.65 -> -25.
        AnchorCase{"centre_negative", ANCHOR_CENTRE, ANCHOR_NONE, {9, 50, 81, 20}, {{120, 300}}, {-25, 50, 81, 20}}),
    [](const ::testing::TestParamInfo<AnchorCase>& i) { return std::string(i.param.name); });

// With MOVE still in force, growing by 50 x 20 would put the control at (60, 30). Stretching
// instead gives width 50 + 50 = 100 at the unchanged position, which shows that the later modes
// replaced the earlier ones.
TEST(ResizeDlg, SecondRegistrationReplacesTheFirst)
{
    auto dlg = MakeDialog(QSize(400, 300));
    auto* control = new QFrame(dlg.get());
    control->setGeometry(10, 10, 50, 20);
    dlg->AddAnchoredControl(control, ANCHOR_MOVE, ANCHOR_MOVE);
    dlg->AddAnchoredControl(control, ANCHOR_STRETCH, ANCHOR_NONE);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    ASSERT_TRUE(ResizeAndWait(dlg.get(), QSize(450, 320)));
    EXPECT_EQ(control->geometry(), QRect(10, 10, 100, 20));
}

TEST(ResizeDlg, SizeGripHiddenWhileMaximized)
{
    auto dlg = MakeDialog(QSize(400, 300));
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    CSizeGripExt* grip = dlg->SizeGrip();
    ASSERT_NE(grip, nullptr);
    EXPECT_TRUE(grip->isVisible());
    // The grip sits pinned in the dialog's bottom-right corner while the window is in its normal
    // state.
    EXPECT_EQ(grip->geometry().bottomRight(), dlg->rect().bottomRight());

    dlg->showMaximized();
    // Maximizing completes asynchronously through the window manager. Waiting for the size to
    // change as well as the flag makes sure the new geometry has actually arrived.
    ASSERT_TRUE(WaitFor([&] { return dlg->isMaximized() && dlg->size() != QSize(400, 300); }));
    EXPECT_FALSE(grip->isVisible());

    dlg->showNormal();
    // Requiring the old 400 x 300 again makes sure the grip is checked only after the restore has
    // been fully applied.
    ASSERT_TRUE(WaitFor([&] { return !dlg->isMaximized() && dlg->size() == QSize(400, 300); }));
    EXPECT_TRUE(grip->isVisible());
    EXPECT_EQ(grip->geometry().bottomRight(), dlg->rect().bottomRight());
}

// HideSizeGrip is not sticky: the next resize shows the grip again and moves it. For 420 x 310 the
// corner is (419, 309), because QRect's right and bottom are the width and height minus 1.
TEST(ResizeDlg, HideSizeGripLastsUntilTheNextResize)
{
    auto dlg = MakeDialog(QSize(400, 300));
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    dlg->HideSizeGrip();
    EXPECT_FALSE(dlg->SizeGrip()->isVisible());
    ASSERT_TRUE(ResizeAndWait(dlg.get(), QSize(420, 310)));
    EXPECT_TRUE(dlg->SizeGrip()->isVisible());
    EXPECT_EQ(dlg->SizeGrip()->geometry().bottomRight(), QPoint(419, 309));
}

// ---------------------------------------------------------------------------
// Placement

class PlacementTest : public ::testing::Test {
protected:
    // Keeps the store's directory so that a test can plant files next to the store's file.
    void SetUp() override { m_dir = ResetProfileStore(); }
    QString m_dir;
};

// The save happens in the dialog's destructor at the end of the inner block, with no explicit
// call. A fresh 200 x 150 dialog then takes the saved 430 x 270 at (60, 70).
TEST_F(PlacementTest, SavedOnDestructionAndRestored)
{
    {
        auto dlg = MakeDialog(QSize(400, 300));
        dlg->SetPlacementSection(kMainSection);
        EXPECT_FALSE(dlg->RestorePlacement()) << "nothing saved yet";
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        ASSERT_TRUE(ResizeAndWait(dlg.get(), QSize(430, 270)));
        dlg->move(60, 70);
        ASSERT_TRUE(WaitFor([&] { return dlg->pos() == QPoint(60, 70); }));
    }
    CProfileStore store;
    store.beginGroup(kMainSection);
    // After a save the "Position" entry is non-empty, and the default entry reads as 0 for a
    // window closed while in its normal state.
    EXPECT_FALSE(store.value("Position").toByteArray().isEmpty());
    EXPECT_EQ(store.value(ProfileDefaultEntry()).toInt(), 0);
    store.endGroup();

    auto dlg = MakeDialog(QSize(200, 150));
    dlg->SetPlacementSection(kMainSection);
    // Restoring before show lets the saved geometry take effect when the window first appears.
    EXPECT_TRUE(dlg->RestorePlacement());
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    EXPECT_EQ(dlg->size(), QSize(430, 270));
    EXPECT_EQ(dlg->pos(), QPoint(60, 70));
    EXPECT_FALSE(dlg->isMaximized());
}

// With no stored data RestorePlacement reports false and the dialog keeps its own 321 x 234.
TEST_F(PlacementTest, MissingPlacementKeepsTheWindowAsItIs)
{
    auto dlg = MakeDialog(QSize(321, 234));
    dlg->SetPlacementSection(kMainSection);
    EXPECT_FALSE(dlg->RestorePlacement());
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    EXPECT_EQ(dlg->size(), QSize(321, 234));
}

// No section is set, so destruction writes nothing; not a single key appears in the store.
TEST_F(PlacementTest, UnsavedSectionWritesNothing)
{
    {
        auto dlg = MakeDialog(QSize(300, 200));
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    CProfileStore store;
    EXPECT_TRUE(store.allKeys().isEmpty());
}

// The window state at save time, the mode integer written into the store afterwards, and whether
// the restored dialog should come up maximized.
struct RestoreModeCase {
    const char* name;
    bool savedMaximized;
    int mode;
    bool expectMaximized;
};

class RestoreModeTest : public ::testing::TestWithParam<RestoreModeCase> {
protected:
    void SetUp() override { ResetProfileStore(); }
};

TEST_P(RestoreModeTest, ModeDecidesTheState)
{
    const RestoreModeCase& c = GetParam();
    {
        auto saver = MakeDialog(QSize(380, 260));
        saver->SetPlacementSection(kMainSection);
        if (c.savedMaximized)
            saver->showMaximized();
        else
            saver->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(saver.get()));
        ASSERT_TRUE(WaitFor([&] { return saver->isMaximized() == c.savedMaximized; }));
        ASSERT_TRUE(saver->SavePlacement());
        saver->SetPlacementSection(QString()); // no second save on destruction
    }
    {
        CProfileStore store;
        // Written after the save so that it overrides whatever the save put in the default entry.
        // The store's scope closes before the dialog reads it.
        store.setValue(kMainSection + "/" + ProfileDefaultEntry(), c.mode);
    }

    auto dlg = MakeDialog(QSize(200, 150));
    dlg->SetPlacementSection(kMainSection);
    ASSERT_TRUE(dlg->RestorePlacement());
    // RestoreMode reports the integer read from the store, whatever its value (0 to 7 here).
    EXPECT_EQ(dlg->RestoreMode(), c.mode);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    // From the table: mode 0 follows the saved state, 1 keeps a maximized save maximized, 2 brings
    // a maximized save back in its normal state, 3 maximizes a normal save, and 7 leaves a normal
    // save as it is.
    EXPECT_TRUE(WaitFor([&] { return dlg->isMaximized() == c.expectMaximized; }))
        << "maximized: " << dlg->isMaximized();
    if (!c.expectMaximized) {
        // The size is checked only in the normal state, because a maximized size depends on the
        // screen.
        EXPECT_EQ(dlg->size(), QSize(380, 260));
    }

    // Saving keeps the restore mode.
    ASSERT_TRUE(dlg->SavePlacement());
    // A new store instance reads back what this save wrote, not any value held in memory.
    CProfileStore store;
    EXPECT_EQ(store.value(kMainSection + "/" + ProfileDefaultEntry()).toInt(), c.mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, RestoreModeTest,
                         ::testing::Values(RestoreModeCase{"normal_mode0", false, 0, false},
                                           RestoreModeCase{"maximized_mode0", true, 0, true},
                                           RestoreModeCase{"maximized_mode1", true, 1, true},
                                           RestoreModeCase{"maximized_mode2", true, 2, false},
                                           RestoreModeCase{"normal_mode3", false, 3, true},
                                           RestoreModeCase{"normal_mode7", false, 7, false}),
                         [](const ::testing::TestParamInfo<RestoreModeCase>& i) { return std::string(i.param.name); });

// Exactly one warning box is recorded, covering both the explicit failed save and the save at
// destruction.
TEST_F(PlacementTest, SaveFailureShowsMessageBox)
{
    // The store's file cannot be written: a folder stands where it would go.
    ASSERT_TRUE(QDir().mkpath(m_dir + "/Corvane Corporation/Wavorin.conf"));
    // Records each message box shown while it exists: its text, title and icon.
    BoxCatcher boxes;
    {
        auto dlg = MakeDialog(QSize(300, 200));
        dlg->SetPlacementSection(kMainSection);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        EXPECT_FALSE(dlg->SavePlacement());
    }
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("Fail to Save!"));
    EXPECT_EQ(boxes.Boxes()[0].title, QStringLiteral("Wavorin"));
    EXPECT_EQ(boxes.Boxes()[0].icon, int(QMessageBox::Warning));
}

TEST_F(PlacementTest, SuccessfulSaveShowsNoBox)
{
    BoxCatcher boxes;
    {
        auto dlg = MakeDialog(QSize(300, 200));
        dlg->SetPlacementSection(kMainSection);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    // Gives any queued message box time to appear before asserting that none did.
    QTest::qWait(30);
    EXPECT_TRUE(boxes.Boxes().isEmpty());
}

} // namespace
