/*
 * Keeps a triangular size grip in a lower corner of its dialog. The constructor sizes it from the
 * style's scroll-bar extent and masks it to a triangle; PlaceInCorner moves it into the corner.
 * Style or direction changes re-size it around the same outer corner.
 */
#include "gui/widgets/SizeGripExt.h"

#include <QEvent>
#include <QPolygon>
#include <QRegion>
#include <QStyle>

CSizeGripExt::CSizeGripExt(QWidget* dialog) : QSizeGrip(dialog)
{
    setFocusPolicy(Qt::NoFocus);
    m_size = MetricSize();
    resize(m_size);
    UpdateShape();
}

QSize CSizeGripExt::MetricSize() const
{
    int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // A style that reports no extent gets 16 pixels square.
    if (extent <= 0)
        extent = 16;
    return QSize(extent, extent);
}

void CSizeGripExt::PlaceInCorner()
{
    QWidget* dialog = parentWidget();
    if (!dialog)
        return;
    resize(m_size);
    const QRect client = dialog->rect();
    // QRect::right() and bottom() are one less than the far edge, hence + 1: a 400 by 300 client
    // with a 16-pixel grip gives x 384, y 284, or x 0 right-to-left.
    const int y = client.bottom() + 1 - m_size.height();
    const int x = isRightToLeft() ? client.left() : client.right() + 1 - m_size.width();
    move(x, y);
    raise();
}

void CSizeGripExt::SetWanted(bool wanted)
{
    m_wanted = wanted;
    setVisible(wanted);
}

void CSizeGripExt::changeEvent(QEvent* event)
{
    QSizeGrip::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::LayoutDirectionChange) {
        // New metrics: keep the outer corner where it was.
        const QRect old = geometry();
        m_size = MetricSize();
        if (isRightToLeft())
            setGeometry(old.left(), old.bottom() + 1 - m_size.height(), m_size.width(), m_size.height());
        else
            setGeometry(old.right() + 1 - m_size.width(), old.bottom() + 1 - m_size.height(), m_size.width(),
                        m_size.height());
        UpdateShape();
    }
}

void CSizeGripExt::resizeEvent(QResizeEvent* event)
{
    QSizeGrip::resizeEvent(event);
    UpdateShape();
}

void CSizeGripExt::UpdateShape()
{
    const int w = width();
    const int h = height();
    QPolygon triangle;
    if (isRightToLeft())
        triangle << QPoint(w, h) << QPoint(0, h) << QPoint(0, 0);
    else
        triangle << QPoint(0, h) << QPoint(w, h) << QPoint(w, 0);
    // Outside the triangle the masked grip neither paints nor takes the mouse, so controls behind
    // the rest of the square stay reachable.
    setMask(QRegion(triangle));
}
