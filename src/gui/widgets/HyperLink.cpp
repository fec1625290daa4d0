/*
 * Implements the link label. Its colour is set through the palette's WindowText from three states:
 * hovering first, then visited, then plain. Hovering also switches between two cached fonts that
 * differ only in the underline. The first Polish event fills in whichever of text and address is
 * empty and sizes the widget to its text. A left-button release inside the label opens the address
 * through QDesktopServices and marks the link visited on success; on failure it beeps and shows
 * the error text.
 */
#include "gui/widgets/HyperLink.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QUrl>

#include "gui/widgets/AppIcon.h"

const QColor CHyperLink::LinkColour(0, 0, 238);
const QColor CHyperLink::VisitedColour(85, 26, 139);
const QColor CHyperLink::HoverColour(255, 0, 0);

namespace {
// Error codes of a failed open (the shell's numbering, kept for the texts).
constexpr int kErrFileNotFound = 2;
constexpr int kErrNoAssociation = 31;
} // namespace

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent) { SetUp(); }

CHyperLink::CHyperLink(const QString& text, const QString& url, QWidget* parent) : QLabel(text, parent), m_url(url)
{
    SetUp();
}

void CHyperLink::SetUp()
{
    setTextFormat(Qt::PlainText);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // Both fonts come from the current font; event() rebuilds them when the font is changed from
    // outside.
    m_normalFont = font();
    m_underlineFont = m_normalFont;
    m_underlineFont.setUnderline(true);
    ApplyColour();
}

bool CHyperLink::event(QEvent* e)
{
    // Before the first show: fill in the address or the text from each other.
    if (e->type() == QEvent::Polish && !m_setUp) {
        m_setUp = true;
        if (m_url.isEmpty())
            m_url = text();
        if (text().isEmpty())
            setText(m_url);
        setToolTip(m_url);
        AdjustToText();
    } else if (e->type() == QEvent::FontChange && !m_hovering && font() != m_underlineFont) {
        m_normalFont = font();
        m_underlineFont = m_normalFont;
        m_underlineFont.setUnderline(true);
    }
    return QLabel::event(e);
}

void CHyperLink::SetURL(const QString& url)
{
    m_url = url;
    setToolTip(url);
    // Before the first Polish the resize is left to event(), which does it then.
    if (m_setUp)
        AdjustToText();
}

// An empty address falls back to the shown text, so a link built with only a text opens that text.
QString CHyperLink::GetURL() const { return m_url.isEmpty() ? text() : m_url; }

void CHyperLink::AdjustToText()
{
    // Size to the text, keeping the horizontal alignment edge (or centre) and,
    // when centred vertically, the vertical centre.
    const QRect old = geometry();
    const QSize size = sizeHint();
    QRect r(old.topLeft(), size);
    const Qt::Alignment align = alignment();
    if (align & Qt::AlignRight)
        r.moveRight(old.right());
    else if (align & Qt::AlignHCenter)
        r.moveLeft(old.left() + (old.width() - size.width()) / 2);
    if (align & Qt::AlignVCenter)
        r.moveTop(old.top() + (old.height() - size.height()) / 2);
    setGeometry(r);
}

QColor CHyperLink::CurrentColour() const
{
    if (m_hovering)
        return HoverColour;
    return m_visited ? VisitedColour : LinkColour;
}

void CHyperLink::ApplyColour()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, CurrentColour());
    setPalette(pal);
    update();
}

void CHyperLink::SetHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    // Leaving restores the normal font, and event() ignores the FontChange raised while hovering.
    QLabel::setFont(hovering ? m_underlineFont : m_normalFont);
    ApplyColour();
}

void CHyperLink::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    SetHovering(true);
}

void CHyperLink::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    SetHovering(false);
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    QLabel::mouseMoveEvent(event);
    // Hover is turned on again when the mouse moves inside, e.g. after a click cleared it while
    // the pointer stayed over the link.
    if (rect().contains(event->position().toPoint()))
        SetHovering(true);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Opening only on a release inside the label lets a press be cancelled by dragging off before
    // letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnClick();
}

void CHyperLink::OnClick()
{
    SetHovering(false);
    const int error = OpenAddress(GetURL());
    if (error == 0) {
        m_visited = true;
        ApplyColour();
        return;
    }
    QApplication::beep();
    QMessageBox box(QMessageBox::Warning, AppTitle(),
                    QStringLiteral("Unable to open hyperlink:\n\n") + ErrorText(error), QMessageBox::Ok, this);
    box.exec();
}

int CHyperLink::OpenAddress(const QString& address)
{
    QUrl url(address, QUrl::TolerantMode);
    // A text with no scheme is read as user input; e.g. an absolute path becomes a file URL.
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(address);
    if (!url.isValid())
        return kErrFileNotFound;
    // A missing local file is reported as not found rather than handed to the desktop handler.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
        return kErrFileNotFound;
    return QDesktopServices::openUrl(url) ? 0 : kErrNoAssociation;
}

QString CHyperLink::ErrorText(int code)
{
    // Codes with no text of their own fall to the default case, which shows the number.
    switch (code) {
    case 0:
        return QStringLiteral("The operating system is out\nof memory or resources.");
    case 2:
        return QStringLiteral("The specified file was not found.");
    case 3:
        return QStringLiteral("The specified path was not found.");
    case 5:
        return QStringLiteral("The operating system denied\naccess to the specified file.");
    case 8:
        return QStringLiteral("There was not enough memory to complete the operation.");
    case 11:
        return QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    case 26:
        return QStringLiteral("A sharing violation occurred. ");
    case 27:
        return QStringLiteral("The filename association is\nincomplete or invalid.");
    case 28:
        return QStringLiteral("The DDE transaction could not\nbe completed because the request timed out.");
    case 29:
        return QStringLiteral("The DDE transaction failed.");
    case 30:
        return QStringLiteral("The DDE transaction could not\nbe completed because other DDE transactions\nwere "
                              "being processed.");
    case 31:
        return QStringLiteral("There is no application associated\nwith the given filename extension.");
    case 32:
        return QStringLiteral("The specified dynamic-link library was not found.");
    default:
        return QStringLiteral("Unknown Error (%1) occurred.").arg(code);
    }
}
