/*
 * Paints the program icon in code and puts it into one QIcon at seven sizes, so each size is drawn
 * at its own resolution rather than scaled from a single bitmap. Each pixmap is a rounded tile
 * with a gradient, with a white wave stroked over it, and the pen widths and corner radii scale
 * with the size.
 */
#include "gui/widgets/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace {

// A rounded blue tile with a white sound wave.
QPixmap DrawIcon(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0.5, 0.5, size - 1.0, size - 1.0);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, QColor(58, 130, 230));
    fill.setColorAt(1, QColor(24, 70, 160));
    p.setPen(QPen(QColor(18, 52, 120), std::max(1.0, size / 32.0)));
    p.setBrush(fill);
    p.drawRoundedRect(tile, size * 0.18, size * 0.18);

    QPainterPath wave;
    const double left = size * 0.14, right = size * 0.86, mid = size * 0.5;
    for (int i = 0; i <= 64; ++i) {
        const double t = i / 64.0;
        const double x = left + (right - left) * t;
        // One and a half sine periods damped by sin(pi·t), so the wave is zero at both ends; e.g.
        // t = 0.5 gives y = mid + 0.28·size.
        const double y = mid - size * 0.28 * std::sin(t * 3 * M_PI) * std::sin(t * M_PI);
        if (i == 0)
            wave.moveTo(x, y);
        else
            wave.lineTo(x, y);
    }
    p.setPen(QPen(Qt::white, std::max(1.5, size / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
    return pm;
}

} // namespace

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(DrawIcon(size));
    return icon;
}
