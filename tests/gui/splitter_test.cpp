// The two-pane splitter: default and saved positions, dragging with clamping
// and Escape, resizing, hiding the first pane.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "GuiTestSupport.h"
#include "gui/widgets/ProfileStore.h"
#include "gui/widgets/SSplitter.h"

namespace {

// The main window's splitter: id 103, minimums 100 and 150.
struct Host {
    // Owns every widget below. Destroying the Host destroys the splitter, which writes its
    // position back to the store (see the saved-position test).
    std::unique_ptr<QWidget> window;
    CSSplitter* splitter = nullptr;
    QWidget* first = nullptr;
    QWidget* second = nullptr;
    QLineEdit* edit = nullptr;

    // The window is 30 pixels taller than the split area, to hold a line edit that gives keyboard
    // focus somewhere outside the splitter.
    explicit Host(int width = 800, int height = 400)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, height + 30);
        edit = new QLineEdit(window.get());
        edit->setGeometry(0, height, width, 30);
        first = new QWidget(window.get());
        second = new QWidget(window.get());
        splitter = new CSSplitter(window.get());
        // Id 103 selects the key "splt/init_v103/VertSplitPos". The two numbers are the minimum
        // widths of the first and second panes, as the drag limits below confirm.
        splitter->Create(CSSplitter::SPLIT_SIDE_BY_SIDE, window.get(), first, second, 103, QRect(0, 0, width, height),
                         100, 150);
        window->show();
        // Activating the window lets keyboard focus and the Escape key reach it.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    int FirstWidth() const { return first->geometry().width(); }
};

class SplitterTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProfileStore(); }
};

TEST_F(SplitterTest, DefaultFirstPaneIsTwiceItsMinimum)
{
    Host h;
    // With no saved position the first pane is 2 x 100 = 200 wide.
    EXPECT_EQ(h.first->geometry(), QRect(0, 0, 200, 400));
    // A 3-pixel bar, then the second pane to the right edge.
    EXPECT_EQ(h.second->geometry(), QRect(203, 0, 597, 400));
    // The bar's hit rectangle covers x 198 to 203, wider than the 200 to 202 gap, so it overlaps
    // the panes on both sides.
    EXPECT_EQ(h.splitter->BarRect(), QRect(198, 0, 6, 400));
}

TEST_F(SplitterTest, SavedPositionIsReadAndWrittenBack)
{
    {
        CProfileStore store;
        store.setValue("splt/init_v103/VertSplitPos", 260);
    }
    {
        Host h;
        EXPECT_EQ(h.FirstWidth(), 260);
        QTest::mousePress(h.splitter, Qt::LeftButton, {}, QPoint(261, 50));
        QTest::mouseMove(h.splitter, QPoint(320, 50));
        QTest::mouseRelease(h.splitter, Qt::LeftButton, {}, QPoint(320, 50));
        // Releasing at x = 320 puts the bar at 320, and the first pane ends one pixel before it:
        // width 319.
        EXPECT_EQ(h.FirstWidth(), 319);
    }
    CProfileStore store;
    // Destroying the Host stored the dragged width under the same key that was read at start.
    EXPECT_EQ(store.value("splt/init_v103/VertSplitPos").toInt(), 319);

    Host again;
    EXPECT_EQ(again.FirstWidth(), 319);
}

struct DragCase {
    const char* name;
    int splitterWidth;
    int target;      // where the button is released
    int expectedBar; // clamped bar position
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class DragTest : public ::testing::TestWithParam<DragCase> {
protected:
    void SetUp() override { ResetProfileStore(); }
};

TEST_P(DragTest, BarIsClampedToTheMinimums)
{
    const DragCase& c = GetParam();
    Host h(c.splitterWidth);
    // First width + 1 is the middle pixel of the three-pixel gap, so the press lands on the bar.
    const int start = h.FirstWidth() + 1; // on the bar
    QTest::mousePress(h.splitter, Qt::LeftButton, {}, QPoint(start, 50));
    ASSERT_TRUE(h.splitter->IsTracking());
    QTest::mouseMove(h.splitter, QPoint(c.target, 60));
    EXPECT_EQ(h.splitter->TrackPosition(), c.expectedBar);
    // While the drag is tracked only TrackPosition moves; the panes are laid out again on release.
    EXPECT_EQ(h.FirstWidth(), start - 1) << "the panes wait for the button to come up";

    QTest::mouseRelease(h.splitter, Qt::LeftButton, {}, QPoint(c.target, 60));
    EXPECT_FALSE(h.splitter->IsTracking());
    // The gap runs from bar - 1 to bar + 1. For a bar at 400, the first pane is 399 wide and the
    // second starts at 402.
    EXPECT_EQ(h.first->geometry().right() + 1, c.expectedBar - 1);
    EXPECT_EQ(h.second->geometry().left(), c.expectedBar + 2);
    EXPECT_EQ(h.second->geometry().right() + 1, c.splitterWidth);
}

// Limits: the bar stays between 100 and width - 150. In "right_limit", 800 - 150 = 650. In
// "conflict", the limits are 100 and 220 - 150 = 70; they cross, and the 100 wins.
INSTANTIATE_TEST_SUITE_P(Limits, DragTest,
                         ::testing::Values(DragCase{"free", 800, 400, 400},
                                           // No closer than 150 pixels to the right edge...
                                           DragCase{"right_limit", 800, 790, 650},
                                           // ...nor than 100 pixels to the left edge.
                                           DragCase{"left_limit", 800, 20, 100},
                                           DragCase{"beyond_the_window", 800, -50, 100},
                                           // Too narrow for both minimums: the first pane's wins.
                                           DragCase{"conflict", 220, 180, 100}),
                         [](const ::testing::TestParamInfo<DragCase>& i) { return std::string(i.param.name); });

TEST_F(SplitterTest, EscapeDuringDragLeavesPanesUnchanged)
{
    Host h;
    h.edit->setFocus();
    ASSERT_TRUE(WaitFor([&] { return h.edit->hasFocus(); }));
    const QRect firstBefore = h.first->geometry();
    const QRect secondBefore = h.second->geometry();

    // x = 201 is on the default bar. Pressing there gives the splitter focus, so it can receive
    // Escape.
    QTest::mousePress(h.splitter, Qt::LeftButton, {}, QPoint(201, 50));
    ASSERT_TRUE(h.splitter->IsTracking());
    EXPECT_TRUE(h.splitter->hasFocus()) << "the drag takes the keyboard";
    QTest::mouseMove(h.splitter, QPoint(420, 50));
    EXPECT_EQ(h.splitter->TrackPosition(), 420);
    // Escape goes to whatever widget has focus, which the assertion above shows is the splitter.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(h.splitter->IsTracking());
    QTest::mouseRelease(h.splitter, Qt::LeftButton, {}, QPoint(420, 50));

    EXPECT_EQ(h.first->geometry(), firstBefore);
    EXPECT_EQ(h.second->geometry(), secondBefore);
    // A cancelled drag leaves the remembered width at its old value, not the tracked 420.
    EXPECT_EQ(h.splitter->RememberedFirstWidth(), 200);
    EXPECT_TRUE(WaitFor([&] { return h.edit->hasFocus(); })) << "focus goes back where it was";
}

TEST_F(SplitterTest, ResizeKeepsTheFirstPaneWidth)
{
    Host h;
    h.splitter->resize(600, 400);
    EXPECT_EQ(h.FirstWidth(), 200);
    EXPECT_EQ(h.second->geometry(), QRect(203, 0, 397, 400));

    // Too narrow for the first pane's width: clamped, and restored on growing.
    h.splitter->resize(300, 400);
    // At 300 wide the bar is limited to 300 - 150 = 150, so the first pane is 149. The remembered
    // 200 is not overwritten, so growing brings it back.
    EXPECT_EQ(h.FirstWidth(), 149);
    h.splitter->resize(900, 400);
    EXPECT_EQ(h.FirstWidth(), 200);
    EXPECT_EQ(h.second->geometry(), QRect(203, 0, 697, 400));
}

TEST_F(SplitterTest, HideAndShowFirstPaneKeepsItsWidth)
{
    Host h;
    QTest::mousePress(h.splitter, Qt::LeftButton, {}, QPoint(201, 50));
    // Press and release with no move between: releasing at 301 alone sets the bar, giving a first
    // width of 300.
    QTest::mouseRelease(h.splitter, Qt::LeftButton, {}, QPoint(301, 50));
    ASSERT_EQ(h.FirstWidth(), 300);

    h.splitter->HideFirstPane();
    EXPECT_FALSE(h.splitter->IsFirstPaneShown());
    EXPECT_FALSE(h.first->isVisible());
    EXPECT_EQ(h.second->geometry(), QRect(0, 0, 800, 400));
    // With the first pane hidden there is no bar to hit.
    EXPECT_TRUE(h.splitter->BarRect().isEmpty());

    // While hidden the splitter keeps filling its area on resize.
    h.splitter->resize(700, 400);
    EXPECT_EQ(h.second->geometry(), QRect(0, 0, 700, 400));

    h.splitter->ShowFirstPane();
    EXPECT_TRUE(h.splitter->IsFirstPaneShown());
    EXPECT_TRUE(h.first->isVisible());
    EXPECT_EQ(h.FirstWidth(), 300);
    // The kept width of 300 is used again, with the bar adjusted to the new 700-pixel width: the
    // second pane starts at 303 and is 700 - 303 = 397 wide.
    EXPECT_EQ(h.second->geometry(), QRect(303, 0, 397, 400));
}

} // namespace
