/*
 * Keeps dialog controls anchored while the dialog is resized, and saves and restores the window
 * placement in the profile store. Each anchor stores a control's edges in dialog coordinates.
 * Every resize shifts those edges by the size change since the previous one, per axis, and sets
 * the control back in its parent's coordinates. CWindowPlacement reads a restore mode once from
 * the section's default entry and applies it after restoring the saved geometry. The destructor
 * saves the placement at most once, and only for a dialog with a section that was shown.
 */
#include "gui/widgets/ResizeDlg.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScreen>
#include <cmath>

#include "gui/widgets/AppIcon.h"
#include "gui/widgets/ProfileStore.h"
#include "gui/widgets/SizeGripExt.h"

namespace {

// Positions are truncated toward zero. The product ratio x size can land a
// hair below a whole number (e.g. 99.999999), which would shift a centred
// control by a pixel without any resize, so snap to 1e-6 first.
int TruncPos(double value)
{
    const double snapped = std::round(value * 1e6) / 1e6;
    return static_cast<int>(std::trunc(snapped));
}

// lo and hi are one axis's near and far edges. Stretch moves only the far edge, and move shifts
// both. Centre keeps the size and puts its middle at ratio times the client size; e.g. ratio 0.5,
// client 300 and size 80 give lo = 110 and hi = 190.
void ApplyAxis(AnchorMode mode, int& lo, int& hi, int delta, double ratio, int client)
{
    switch (mode) {
    case ANCHOR_STRETCH:
        hi += delta;
        break;
    case ANCHOR_MOVE:
        lo += delta;
        hi += delta;
        break;
    case ANCHOR_CENTRE: {
        const int size = hi - lo;
        lo = TruncPos(ratio * client - size / 2.0);
        hi = lo + size;
        break;
    }
    default:
        break;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// CWindowPlacement

void CWindowPlacement::FirstUse(QWidget* window, const QString& section)
{
    m_firstUse = false;
    m_defaultNormal = window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    m_defaultState = window->windowState();
    // The default keeps the window's size but is centred on the primary screen's available area.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_defaultNormal.moveCenter(screen->availableGeometry().center());

    CProfileStore store;
    store.beginGroup(section);
    m_restoreMode = store.value(ProfileDefaultEntry(), 0).toInt();
    store.endGroup();
}

bool CWindowPlacement::Restore(QWidget* window, const QString& section, const QString& entry)
{
    if (m_firstUse)
        FirstUse(window, section);

    CProfileStore store;
    store.beginGroup(section);
    const QVariant saved = store.value(entry);
    store.endGroup();
    // A missing entry returns false so the caller keeps its own layout; only a format error falls
    // back to the defaults and counts as restored.
    if (!saved.isValid() || store.status() != QSettings::NoError) {
        if (store.status() == QSettings::FormatError) {
            // An unreadable store: use the placement held in memory.
            window->setGeometry(m_defaultNormal);
            window->setWindowState(m_defaultState);
            return true;
        }
        return false;
    }

    if (!window->restoreGeometry(saved.toByteArray())) {
        window->setGeometry(m_defaultNormal);
        window->setWindowState(m_defaultState);
        return true;
    }

    Qt::WindowStates state = window->windowState();
    // Mode 1 keeps the restored state, 2 forces normal, 3 forces maximized and 4 adds minimized; 0
    // and any other value only drop minimized.
    switch (m_restoreMode) {
    case 1:
        break;
    case 2:
        state &= ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen);
        break;
    case 3:
        state = (state & ~(Qt::WindowMinimized | Qt::WindowFullScreen)) | Qt::WindowMaximized;
        break;
    case 4:
        state |= Qt::WindowMinimized;
        break;
    default:
        // A minimized window comes back as it was before (normal or maximized).
        state &= ~Qt::WindowMinimized;
        break;
    }
    if (state != window->windowState())
        window->setWindowState(state);
    return true;
}

bool CWindowPlacement::Save(QWidget* window, const QString& section, const QString& entry)
{
    CProfileStore store;
    store.beginGroup(section);
    // Never restored: keep whatever restore mode the store holds.
    const int mode = m_firstUse ? store.value(ProfileDefaultEntry(), 0).toInt() : m_restoreMode;
    store.setValue(entry, window->saveGeometry());
    store.setValue(ProfileDefaultEntry(), mode);
    store.endGroup();
    store.sync();
    return store.status() == QSettings::NoError;
}

// ---------------------------------------------------------------------------
// CResizeDlg

CResizeDlg::CResizeDlg(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    // The dialog may be made as small as the user likes.
    setMinimumSize(0, 0);
    // The baseline starts at the current size, so the first resize measures its change from it.
    m_prevClient = size();
    m_grip = new CSizeGripExt(this);
    m_grip->PlaceInCorner();
}

CResizeDlg::~CResizeDlg() { SavePlacementOnClose(); }

void CResizeDlg::SavePlacementOnClose()
{
    if (m_closeSaved)
        return;
    m_closeSaved = true;
    // A dialog that was never shown is not saved, so its unshown geometry cannot overwrite a
    // stored one.
    if (!m_section.isEmpty() && m_everShown && !SavePlacement()) {
        QMessageBox box(QMessageBox::Warning, AppTitle(), QStringLiteral("Fail to Save!"), QMessageBox::Ok);
        box.exec();
    }
}

QRect CResizeDlg::ControlRect(QWidget* control) const
{
    QWidget* parent = control->parentWidget();
    if (parent == this || !parent)
        return control->geometry();
    // A control inside a child widget is mapped into dialog coordinates, so nested and direct
    // controls share one frame.
    return QRect(parent->mapTo(this, control->pos()), control->size());
}

void CResizeDlg::AddAnchoredControl(QWidget* control, AnchorMode hMode, AnchorMode vMode, bool clip)
{
    if (!control)
        return;
    const QSize client = size();
    const QRect r = ControlRect(control);

    Anchor anchor;
    anchor.control = control;
    anchor.hMode = hMode;
    anchor.vMode = vMode;
    anchor.clip = clip;
    anchor.left = r.x();
    anchor.top = r.y();
    anchor.right = r.x() + r.width();
    anchor.bottom = r.y() + r.height();
    // The ratio is the control's middle over the client size when it is added; e.g. left 100,
    // right 180 and width 400 give 0.35.
    if (hMode == ANCHOR_CENTRE && client.width() > 0)
        anchor.hRatio = (anchor.left + anchor.right) / 2.0 / client.width();
    if (vMode == ANCHOR_CENTRE && client.height() > 0)
        anchor.vRatio = (anchor.top + anchor.bottom) / 2.0 / client.height();

    // Adding resets the baseline, so later deltas are measured from the size at which these edges
    // were taken.
    m_prevClient = client;
    for (Anchor& existing : m_anchors) {
        if (existing.control == control) {
            existing = anchor;
            return;
        }
    }
    m_anchors.push_back(anchor);
}

void CResizeDlg::MoveAnchoredControls(const QSize& client)
{
    const int dx = client.width() - m_prevClient.width();
    const int dy = client.height() - m_prevClient.height();

    const bool updates = updatesEnabled();
    // Updates are off while the controls move so the dialog repaints once; the earlier setting is
    // restored afterwards.
    setUpdatesEnabled(false);
    for (Anchor& a : m_anchors) {
        if (!a.control)
            continue;
        int left = a.left, right = a.right, top = a.top, bottom = a.bottom;
        ApplyAxis(a.hMode, left, right, dx, a.hRatio, client.width());
        ApplyAxis(a.vMode, top, bottom, dy, a.vRatio, client.height());
        a.left = left;
        a.right = right;
        a.top = top;
        a.bottom = bottom;

        // Stored edges may cross, but the width and height handed to the control are clamped at 0.
        const QRect target(left, top, std::max(0, right - left), std::max(0, bottom - top));
        if (target == ControlRect(a.control))
            continue;
        QWidget* parent = a.control->parentWidget();
        const QPoint origin = (parent && parent != this) ? parent->mapTo(this, QPoint(0, 0)) : QPoint(0, 0);
        a.control->setGeometry(target.translated(-origin));
    }
    setUpdatesEnabled(updates);
}

void CResizeDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // While minimized nothing moves and m_prevClient keeps the last real size, so restoring gives
    // one whole delta.
    if (isMinimized())
        return;
    MoveAnchoredControls(event->size());
    m_prevClient = event->size();
    UpdateSizeGrip();
}

void CResizeDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_everShown = true;
    UpdateSizeGrip();
}

void CResizeDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        UpdateSizeGrip();
}

void CResizeDlg::UpdateSizeGrip()
{
    if (!m_grip)
        return;
    m_grip->SetWanted(!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
    m_grip->PlaceInCorner();
}

void CResizeDlg::HideSizeGrip()
{
    if (m_grip)
        m_grip->SetWanted(false);
}

bool CResizeDlg::RestorePlacement()
{
    if (m_section.isEmpty())
        return false;
    return m_placement.Restore(this, m_section);
}

bool CResizeDlg::SavePlacement()
{
    if (m_section.isEmpty())
        return false;
    return m_placement.Save(this, m_section);
}
