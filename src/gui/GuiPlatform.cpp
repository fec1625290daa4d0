#include "gui/GuiPlatform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QThread>
#include <QUrl>
#include <memory>

#include "gui/DesktopServices.h"
#include "gui/widgets/AppIcon.h"

void GuiPlatform::ShowBox(const QString& text, MsgIcon icon)
{
    QMessageBox box(icon == MsgIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon, AppTitle(), text,
                    QMessageBox::Ok, m_owner.data());
    box.exec();
}

void GuiPlatform::Message(const std::string& text, MsgIcon icon)
{
    const QString qtext = QString::fromStdString(text);
    if (!qApp || QThread::currentThread() == qApp->thread()) {
        ShowBox(qtext, icon);
        return;
    }
    if (m_abandoned.load())
        return;
    auto done = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        qApp,
        [this, qtext, icon, done] {
            if (!m_abandoned.load())
                ShowBox(qtext, icon);
            std::lock_guard<std::mutex> lock(m_mutex);
            *done = true;
            m_answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_answered.wait(lock, [&] { return *done || m_abandoned.load(); });
}

void GuiPlatform::Abandon()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_abandoned.store(true);
    m_answered.notify_all();
}

bool GuiPlatform::OpenUrl(const std::string& url)
{
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

bool GuiPlatform::OpenFolder(const std::string& path) { return OpenWithDesktop(QString::fromStdString(path)); }
