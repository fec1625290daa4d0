/*
 * Lays two existing widgets side by side with a draggable bar between them and remembers the first
 * pane's width. Create reparents the panes, reads the first pane's saved right edge from the
 * profile store and places the bar. PlaceBar is the one routine that turns a bar position into the
 * three edge records and the pane geometries. A left press on the bar grabs the mouse and a ghost
 * stripe follows the clamped pointer; release commits the position through PlaceBar, and Escape
 * drops it. The destructor writes the edge back.
 */
#include "gui/widgets/SSplitter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

#include "gui/widgets/ProfileStore.h"

namespace {
const char kSplitPosEntry[] = "VertSplitPos";
}

CSSplitter::CSSplitter(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

CSSplitter::~CSSplitter()
{
    // Only a splitter that went through Create saves, and only while the first rectangle is
    // non-empty, so a bar at x of 1 or less, or a zero height, leaves the stored value as it was.
    if (m_created && !m_firstRect.IsEmpty()) {
        CProfileStore store;
        store.beginGroup(Section());
        store.setValue(kSplitPosEntry, m_firstRect.right);
        store.endGroup();
    }
}

QString CSSplitter::Section() const { return QStringLiteral("splt/init_v%1").arg(m_id); }

QRect CSSplitter::BarRect() const
{
    return QRect(m_barRect.left, m_barRect.top, std::max(0, m_barRect.right - m_barRect.left),
                 std::max(0, m_barRect.bottom - m_barRect.top));
}

bool CSSplitter::Create(int style, QWidget* parent, QWidget* first, QWidget* second, int id, const QRect& rect,
                        int firstMin, int secondMin)
{
    m_style = style;
    m_id = id;
    m_firstMin = firstMin;
    m_secondMin = secondMin;
    if (parent && parent != parentWidget())
        setParent(parent);
    setGeometry(rect);

    m_first = first;
    m_second = second;
    if (m_first) {
        m_first->setParent(this);
        m_first->show();
    }
    if (m_second) {
        m_second->setParent(this);
        m_second->show();
    }

    // The ghost bar: a stripe shown over the panes while dragging.
    m_ghost = new QWidget(this);
    m_ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ghost->setAutoFillBackground(true);
    QPalette pal = m_ghost->palette();
    pal.setColor(QPalette::Window, palette().color(QPalette::Dark));
    m_ghost->setPalette(pal);
    m_ghost->hide();

    // With nothing stored, or a value that is not an integer, the first pane starts at twice its
    // minimum; a stored value is used without Clamp.
    int pos = 2 * m_firstMin;
    {
        CProfileStore store;
        store.beginGroup(Section());
        bool ok = false;
        const int saved = store.value(kSplitPosEntry).toInt(&ok);
        if (ok)
            pos = saved;
        store.endGroup();
    }
    // pos is the first pane's right edge; the bar stands one pixel further.
    PlaceBar(pos + BAR_WIDTH / 2);
    // Example: pos 200 gives PlaceBar(201): hit rectangle 198 to 204, first pane 0 to 200, second
    // pane from 203, so m_firstWidth reads back 200.
    m_firstWidth = m_firstRect.right;
    m_created = true;
    setCursor(Qt::SplitHCursor);
    show();
    return true;
}

// Example: width 300, firstMin 100, secondMin 250: the upper limit caps any x at 50, and the lower
// limit then lifts it to 100.
int CSSplitter::Clamp(int x) const
{
    // The upper limit first, so the first pane's minimum wins a conflict.
    x = std::min(x, width() - m_secondMin);
    x = std::max(x, 0 + m_firstMin);
    return x;
}

// x is the bar's middle column: the hit rectangle spans BAR_WIDTH on each side, the first pane
// ends at x - 1, and the second starts BAR_WIDTH later; negative widths become 0 only for the
// widgets.
void CSSplitter::PlaceBar(int x)
{
    const int h = height();
    const int w = width();
    m_barRect = {x - BAR_WIDTH, 0, x + BAR_WIDTH, h};
    m_firstRect = {0, 0, x - 1, h};
    m_secondRect = {m_firstRect.right + BAR_WIDTH, 0, w, h};
    if (m_first)
        m_first->setGeometry(0, 0, std::max(0, m_firstRect.right), h);
    if (m_second)
        m_second->setGeometry(m_secondRect.left, 0, std::max(0, w - m_secondRect.left), h);
}

// m_firstWidth is left unchanged here, so a shrink that clamps the first pane keeps the remembered
// width, and growing again brings it back.
void CSSplitter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_firstHidden && m_first) {
        // The first pane keeps its width; the second takes the change.
        PlaceBar(Clamp(m_firstWidth + BAR_WIDTH / 2));
    } else if (m_second) {
        // Reached while the first pane is hidden or its widget was deleted, since the QPointer
        // then reads null.
        m_secondRect = {0, 0, width(), height()};
        m_second->setGeometry(rect());
    }
    if (m_tracking)
        MoveGhost(m_trackX);
}

void CSSplitter::HideFirstPane()
{
    if (m_firstHidden || !m_second)
        return;
    m_firstHidden = true;
    // An empty bar rectangle makes mousePressEvent ignore every press, so no drag starts while
    // hidden.
    m_barRect = {};
    if (m_first)
        m_first->hide();
    m_secondRect = {0, 0, width(), height()};
    m_second->setGeometry(rect());
    unsetCursor();
}

void CSSplitter::ShowFirstPane()
{
    m_firstHidden = false;
    PlaceBar(Clamp(m_firstWidth + BAR_WIDTH / 2));
    if (m_first)
        m_first->show();
    setCursor(Qt::SplitHCursor);
}

void CSSplitter::MoveGhost(int x)
{
    if (!m_ghost)
        return;
    m_ghost->setGeometry(x - BAR_WIDTH / 2, 0, BAR_WIDTH, height());
    m_ghost->raise();
    m_ghost->show();
}

void CSSplitter::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() != Qt::LeftButton || m_firstHidden || !m_barRect.Contains(p)) {
        QWidget::mousePressEvent(event);
        return;
    }
    // grabMouse sends later moves and releases here even off the bar; the previous focus widget is
    // kept for EndTracking.
    m_tracking = true;
    m_trackX = Clamp(p.x());
    MoveGhost(m_trackX);
    grabMouse(Qt::SplitHCursor);
    m_prevFocus = QApplication::focusWidget();
    setFocus(Qt::MouseFocusReason);
}

void CSSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_tracking) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const int x = Clamp(event->position().toPoint().x());
    if (x != m_trackX) {
        m_trackX = x;
        MoveGhost(x);
    }
}

void CSSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracking || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int x = Clamp(event->position().toPoint().x());
    // The release position is clamped again, and its first-pane width (x - 1) becomes the one
    // resizes and the destructor use.
    PlaceBar(x);
    m_firstWidth = m_firstRect.right;
    EndTracking();
}

void CSSplitter::keyPressEvent(QKeyEvent* event)
{
    if (m_tracking && event->key() == Qt::Key_Escape) {
        // Cancelled: the panes stay where they were.
        EndTracking();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CSSplitter::EndTracking()
{
    m_tracking = false;
    if (m_ghost)
        m_ghost->hide();
    releaseMouse();
    // Keyboard input goes back where it was before the drag.
    if (m_prevFocus)
        m_prevFocus->setFocus(Qt::OtherFocusReason);
    m_prevFocus = nullptr;
}
