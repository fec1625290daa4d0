/*
 * Builds the about box as a fixed-size dialog. The top row holds an icon and a bold name, and
 * etched lines frame a grid with two link rows. Below them come a thank-you line and an OK button
 * that accepts the dialog. The two links and the button are kept in members so callers can reach
 * them through the header's getters, and the two address constants are what the links open.
 */
#include "gui/widgets/AboutDlg.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/widgets/HyperLink.h"

const QString CAboutDlg::HomepageUrl = QStringLiteral("https://wavorin.org");
const QString CAboutDlg::SupportUrl = QStringLiteral("mailto:support@wavorin.org");

namespace {
QFrame* EtchedLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}
} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Wavorin"));
    setObjectName(QStringLiteral("AboutDlg"));

    auto* icon = new QLabel(this);
    // With no application icon set, the label falls back to a standard style icon so it is never
    // blank.
    QIcon programIcon = QApplication::windowIcon();
    if (programIcon.isNull())
        programIcon = style()->standardIcon(QStyle::SP_MediaVolume);
    icon->setPixmap(programIcon.pixmap(32, 32));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* name = new QLabel(QStringLiteral("Wavorin"), this);
    QFont nameFont = name->font();
    nameFont.setBold(true);
    // The name is drawn a quarter larger than the label's default point size.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.25);
    name->setFont(nameFont);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(icon);
    header->addWidget(name, 1);

    // The shown texts stay as they are; the addresses go to the tooltips.
    m_homepage = new CHyperLink(QStringLiteral("wavorin.org"), HomepageUrl, this);
    m_support = new CHyperLink(QStringLiteral("support@wavorin.org"), SupportUrl, this);

    auto* links = new QGridLayout;
    links->setHorizontalSpacing(12);
    links->setVerticalSpacing(6);
    links->addWidget(new QLabel(QStringLiteral("Homepage:"), this), 0, 0);
    links->addWidget(m_homepage, 0, 1, Qt::AlignLeft);
    links->addWidget(new QLabel(QStringLiteral("Support:"), this), 1, 0);
    links->addWidget(m_support, 1, 1, Qt::AlignLeft);
    // Only the link column stretches, so the caption column keeps its width and the links stay at
    // the left.
    links->setColumnStretch(1, 1);
    links->setContentsMargins(8, 0, 0, 0);

    auto* thanks = new QLabel(QStringLiteral("Thanks for using this FREEWARE. We hope you like it."), this);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->setSpacing(10);
    layout->addLayout(header);
    layout->addWidget(EtchedLine(this));
    layout->addLayout(links);
    layout->addWidget(EtchedLine(this));
    layout->addWidget(thanks);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it and it
    // grows with its texts.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
