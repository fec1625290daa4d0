/*
 * Draws the toolbar and sort-header images with QPainter instead of loading files. Each toolbar
 * image is drawn in a fixed 48 by 48 coordinate grid, and the painter is scaled to the size asked
 * for. ToolbarIcon draws the same image at four sizes and gathers them in one QIcon.
 * SortHeaderIcon does the same at two sizes with triangles placed in fractions of the pixmap.
 * FormatImage turns an output format code into the image number that the Format button shows.
 */
#include "gui/main/ToolbarIcons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

#include "gui/widgets/AppIcon.h"

namespace {

// The side of the drawing grid. Draw scales by size / kUnit, so at size 24 the factor is 0.5 and
// the point (39, 44) lands at (19.5, 22).
constexpr double kUnit = 48.0;

// A page with a folded corner and a music note.
void DrawPage(QPainter& p)
{
    // The outline runs clockwise from the top left and cuts the top right corner diagonally from
    // (29, 4) to (39, 14). The fold triangle drawn below fills that cut.
    QPainterPath page;
    page.moveTo(9, 4);
    page.lineTo(29, 4);
    page.lineTo(39, 14);
    page.lineTo(39, 44);
    page.lineTo(9, 44);
    page.closeSubpath();
    QLinearGradient g(9, 4, 39, 44);
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(220, 228, 240));
    p.setPen(QPen(QColor(90, 100, 120), 1.5));
    p.setBrush(g);
    p.drawPath(page);
    p.setBrush(QColor(200, 210, 228));
    // The fold is drawn with the page's pen still set, so it gets the same outline.
    p.drawPolygon(QPolygonF({QPointF(29, 4), QPointF(29, 14), QPointF(39, 14)}));
    // The note.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 190));
    p.drawEllipse(QRectF(14, 30, 8, 6));
    // The stem's bottom at y 33 reaches into the head, which spans y 30 to 36.
    p.drawRect(QRectF(20, 16, 2, 17));
    p.drawPolygon(QPolygonF({QPointF(20, 16), QPointF(29, 19), QPointF(29, 23), QPointF(22, 21)}));
}

// A manila folder; `back` draws a second one behind it.
void DrawFolder(QPainter& p, bool back)
{
    // Draws one folder shifted by (dx, dy). The tab shape is drawn first and the lighter front
    // panel on top of it, so only the tab shows above y 20.
    const auto folder = [&](double dx, double dy, QColor top, QColor bottom) {
        QPainterPath tab;
        tab.moveTo(4 + dx, 12 + dy);
        tab.lineTo(16 + dx, 12 + dy);
        tab.lineTo(20 + dx, 16 + dy);
        tab.lineTo(40 + dx, 16 + dy);
        tab.lineTo(40 + dx, 40 + dy);
        tab.lineTo(4 + dx, 40 + dy);
        tab.closeSubpath();
        QLinearGradient g(0, 12 + dy, 0, 40 + dy);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.setPen(QPen(QColor(150, 110, 30), 1.5));
        p.setBrush(g);
        p.drawPath(tab);
        p.setBrush(top.lighter(115));
        p.drawRect(QRectF(4 + dx, 20 + dy, 36, 20));
    };
    // The back folder is offset by (4, -6) and painted first, so the front folder covers all of it
    // except a strip at the top and right.
    if (back)
        folder(4, -6, QColor(240, 200, 110), QColor(210, 160, 60));
    folder(0, 0, QColor(252, 216, 120), QColor(230, 176, 60));
}

// A green round plus at the bottom right.
void DrawPlus(QPainter& p)
{
    p.setPen(QPen(QColor(20, 110, 40), 1.5));
    p.setBrush(QColor(60, 180, 80));
    // The circle spans 28 to 46 on both axes, so it covers the lower right corner of the page or
    // folder drawn before it.
    p.drawEllipse(QRectF(28, 28, 18, 18));
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(37, 32), QPointF(37, 42));
    p.drawLine(QPointF(32, 37), QPointF(42, 37));
}

// A rounded badge with the format's name.
void DrawBadge(QPainter& p, const QString& text, QColor colour)
{
    // The badge is 42 units wide. The text is drawn bold at 15 pixels and centred in the same
    // rectangle. No code shrinks it, so four-letter names such as FLAC take most of that width.
    const QRectF r(3, 11, 42, 26);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, colour.lighter(130));
    g.setColorAt(1, colour);
    p.setPen(QPen(colour.darker(150), 1.5));
    p.setBrush(g);
    p.drawRoundedRect(r, 6, 6);
    QFont f;
    f.setFamily(QStringLiteral("Sans Serif"));
    f.setBold(true);
    f.setPixelSize(15);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, text);
}

// A gear with 8 teeth, built from a single closed outline and a centre hole.
void DrawGear(QPainter& p)
{
    QPainterPath gear;
    const QPointF c(24, 24);
    const int teeth = 8;
    // The outline has 32 points, 11.25 degrees apart. Points with i % 4 equal to 0 or 1 sit on
    // radius 20, which makes a tooth top. Points with i % 4 equal to 2 or 3 sit on radius 15,
    // which makes a gap. For example, i = 4 lies at 45 degrees on radius 20.
    for (int i = 0; i < teeth * 4; ++i) {
        const double a = i * M_PI * 2 / (teeth * 4);
        const double r = (i % 4 == 0 || i % 4 == 1) ? 20.0 : 15.0;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            gear.moveTo(pt);
        else
            gear.lineTo(pt);
    }
    gear.closeSubpath();
    gear.addEllipse(c, 6, 6);
    // With odd-even filling, the circle of radius 6 inside the outline becomes a hole instead of
    // being filled.
    gear.setFillRule(Qt::OddEvenFill);
    QLinearGradient g(4, 4, 44, 44);
    g.setColorAt(0, QColor(170, 180, 195));
    g.setColorAt(1, QColor(90, 100, 120));
    p.setPen(QPen(QColor(60, 66, 80), 1.2));
    p.setBrush(g);
    p.drawPath(gear);
}

void DrawDownload(QPainter& p)
{
    // Tray.
    p.setPen(QPen(QColor(70, 80, 100), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // An open polyline, so the tray has no top edge and the arrow points into it.
    p.drawPolyline(QPolygonF({QPointF(6, 30), QPointF(6, 42), QPointF(42, 42), QPointF(42, 30)}));
    // Arrow.
    QPainterPath arrow;
    arrow.moveTo(19, 4);
    arrow.lineTo(29, 4);
    arrow.lineTo(29, 20);
    arrow.lineTo(37, 20);
    arrow.lineTo(24, 35);
    arrow.lineTo(11, 20);
    arrow.lineTo(19, 20);
    arrow.closeSubpath();
    QLinearGradient g(0, 4, 0, 35);
    g.setColorAt(0, QColor(90, 200, 110));
    g.setColorAt(1, QColor(30, 140, 60));
    p.setPen(QPen(QColor(20, 100, 40), 1.5));
    p.setBrush(g);
    p.drawPath(arrow);
}

void DrawRoundSign(QPainter& p, const QString& text, QColor colour)
{
    // The gradient's centre is up and to the left of the circle's centre at (24, 24), which gives
    // a lit-from-above look.
    QRadialGradient g(QPointF(18, 16), 26);
    g.setColorAt(0, colour.lighter(150));
    g.setColorAt(1, colour);
    p.setPen(QPen(colour.darker(150), 1.5));
    p.setBrush(g);
    p.drawEllipse(QRectF(4, 4, 40, 40));
    QFont f;
    f.setFamily(QStringLiteral("Serif"));
    f.setBold(true);
    f.setPixelSize(28);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(4, 4, 40, 40), Qt::AlignCenter, text);
}

// IMG_CONVERT skips the painter and returns the application icon at this size. Any number without
// a case returns a fully transparent pixmap.
QPixmap Draw(int image, int size)
{
    if (image == IMG_CONVERT)
        return AppIcon().pixmap(size, size);
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / kUnit, size / kUnit);
    switch (image) {
    case IMG_ADD_FILES:
        DrawPage(p);
        DrawPlus(p);
        break;
    case IMG_ADD_FOLDER:
        DrawFolder(p, false);
        DrawPlus(p);
        break;
    case IMG_ADD_FOLDER_SUBFOLDERS:
        DrawFolder(p, true);
        DrawPlus(p);
        break;
    case IMG_FORMAT_MP3:
        DrawBadge(p, QStringLiteral("MP3"), QColor(40, 110, 210));
        break;
    case IMG_FORMAT_WMA:
        DrawBadge(p, QStringLiteral("WMA"), QColor(225, 110, 30));
        break;
    case IMG_FORMAT_FLAC:
        DrawBadge(p, QStringLiteral("FLAC"), QColor(60, 140, 80));
        break;
    case IMG_FORMAT_OPUS:
        DrawBadge(p, QStringLiteral("OPUS"), QColor(120, 80, 170));
        break;
    case IMG_FORMAT_VORBIS:
        DrawBadge(p, QStringLiteral("OGG"), QColor(150, 90, 60));
        break;
    case IMG_FORMAT_AAC:
        DrawBadge(p, QStringLiteral("AAC"), QColor(200, 60, 90));
        break;
    case IMG_FORMAT_ALAC:
        DrawBadge(p, QStringLiteral("ALAC"), QColor(90, 90, 100));
        break;
    case IMG_FORMAT_WAV:
        DrawBadge(p, QStringLiteral("WAV"), QColor(40, 130, 150));
        break;
    case IMG_FORMAT_AIFF:
        DrawBadge(p, QStringLiteral("AIFF"), QColor(110, 120, 40));
        break;
    case IMG_OPTIONS:
        DrawGear(p);
        break;
    case IMG_DOWNLOAD:
        DrawDownload(p);
        break;
    case IMG_HELP:
        DrawRoundSign(p, QStringLiteral("?"), QColor(40, 110, 210));
        break;
    case IMG_ABOUT:
        DrawRoundSign(p, QStringLiteral("i"), QColor(60, 150, 90));
        break;
    default:
        break;
    }
    return pm;
}

// 1 is an upward triangle and 2 a downward one. Any other value, including 0, gives an empty
// transparent pixmap. At size 16, the upward triangle has its corners at (8, 4.8), (12.8, 11.2)
// and (3.2, 11.2).
QPixmap DrawSort(int image, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    if (image != 1 && image != 2)
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QPolygonF tri = image == 1 ? QPolygonF({QPointF(s * 0.5, s * 0.3), QPointF(s * 0.8, s * 0.7), QPointF(s * 0.2, s * 0.7)})
                               : QPolygonF({QPointF(s * 0.2, s * 0.3), QPointF(s * 0.8, s * 0.3), QPointF(s * 0.5, s * 0.7)});
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 100, 120));
    p.drawPolygon(tri);
    return pm;
}

} // namespace

QIcon ToolbarIcon(int image)
{
    QIcon icon;
    // Each pixmap has the same image at a different pixel size, so QIcon can choose the one
    // closest to the size a toolbar asks for.
    for (int size : {24, 32, 48, 96})
        icon.addPixmap(Draw(image, size));
    return icon;
}

QIcon SortHeaderIcon(int image)
{
    QIcon icon;
    for (int size : {16, 32})
        icon.addPixmap(DrawSort(image, size));
    return icon;
}

// The codes are not the enum's values. For example, code 2 gives IMG_FORMAT_MP3, which is 3. Codes
// 5 and 6 give Vorbis and Opus, the reverse of the enum's order. Codes 0, 1 and anything above 10
// give -1.
int FormatImage(int code)
{
    switch (code) {
    case 2:
        return IMG_FORMAT_MP3;
    case 3:
        return IMG_FORMAT_WMA;
    case 4:
        return IMG_FORMAT_FLAC;
    case 5:
        return IMG_FORMAT_VORBIS;
    case 6:
        return IMG_FORMAT_OPUS;
    case 7:
        return IMG_FORMAT_AAC;
    case 8:
        return IMG_FORMAT_WAV;
    case 9:
        return IMG_FORMAT_AIFF;
    case 10:
        return IMG_FORMAT_ALAC;
    default:
        return -1;
    }
}
