/*
 * A modeless busy dialog for loading runs, with a marquee and a Cancel button. A half-second
 * single-shot timer shows it, or the owner shows it at once. Cancel, the close box and Esc all
 * emit cancelled for the owner to act on. Enter is swallowed so it cannot press Cancel as the
 * dialog's default button.
 */
#include "gui/main/Processing.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

CProcessing::CProcessing(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_marquee(new QProgressBar(this)), m_cancel(new QPushButton(QStringLiteral("Cancel"), this)),
      m_showTimer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("Processing Audio Files..."));
    setModal(false);
    // A marquee: never a real percentage.
    m_marquee->setRange(0, 0);
    m_marquee->setTextVisible(false);
    auto* row = new QHBoxLayout(this);
    row->addWidget(m_marquee, 1);
    row->addWidget(m_cancel);
    resize(520, 64);
    connect(m_cancel, &QPushButton::clicked, this, &CProcessing::cancelled);
    m_showTimer->setSingleShot(true);
    m_showTimer->setInterval(500);
    connect(m_showTimer, &QTimer::timeout, this, [this] {
        // Drops show the dialog directly, so a timeout only shows one that is still hidden.
        if (!isVisible())
            show();
    });
}

void CProcessing::StartShowTimer() { m_showTimer->start(); }
void CProcessing::StopShowTimer() { m_showTimer->stop(); }
bool CProcessing::ShowTimerActive() const { return m_showTimer->isActive(); }

void CProcessing::CentreOver(QWidget* window)
{
    if (!window)
        return;
    const QRect outer = window->frameGeometry();
    // The frame's centre minus half the dialog's size: a 1000x800 frame at 0,0 has centre 499,399,
    // so a 520x64 dialog moves to 239,367.
    move(outer.center() - QPoint(width() / 2, height() / 2));
}

// The close box and Esc cancel like the button; the dialog stays until the run ends.
void CProcessing::reject() { emit cancelled(); }

void CProcessing::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
