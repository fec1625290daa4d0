/*
 * Shows the core's message boxes from any thread and passes URLs and folders to the desktop
 * services. Off the thread that owns m_home, Message posts a Request through the inbox. There
 * Answer shows the box, sets done under m_mutex and wakes all waiters. Message blocks until its
 * request is done or until Abandon, which the destructor calls, sets m_abandoned.
 */
#include "gui/GuiPlatform.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

#include "gui/DesktopServices.h"
#include "gui/widgets/AppIcon.h"

void GuiPlatform::ShowBox(const QString& text, MsgIcon icon)
{
    QMessageBox box(icon == MsgIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon, AppTitle(), text,
                    QMessageBox::Ok, m_owner.data());
    box.exec();
}

GuiPlatform::GuiPlatform(QWidget* owner)
    : m_owner(owner), m_home(std::make_unique<QObject>()),
      m_requests(m_home.get(), [this](std::shared_ptr<Request>& request) { Answer(*request); })
{
}

GuiPlatform::~GuiPlatform() { Abandon(); }

void GuiPlatform::Message(const std::string& text, MsgIcon icon)
{
    const QString qtext = QString::fromStdString(text);
    // Without an application object there is no event loop to hand the box to, so it is shown on
    // the calling thread.
    if (!qApp || QThread::currentThread() == m_home->thread()) {
        ShowBox(qtext, icon);
        return;
    }
    auto request = std::make_shared<Request>();
    request->text = qtext;
    request->icon = icon;
    if (m_abandoned.load() || !m_requests.Post(request))
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_answered.wait(lock, [&] { return request->done || m_abandoned.load(); });
}

void GuiPlatform::Answer(Request& request)
{
    if (!m_abandoned.load())
        ShowBox(request.text, request.icon);
    std::lock_guard<std::mutex> lock(m_mutex);
    request.done = true;
    m_answered.notify_all();
}

void GuiPlatform::Abandon()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_abandoned.store(true);
    m_answered.notify_all();
}

bool GuiPlatform::OpenUrl(const std::string& url)
{
    OpenUrlOrSay(QUrl(QString::fromStdString(url)));
    // Always true: a missing handler is reported to the user later, not to the caller.
    return true;
}

bool GuiPlatform::OpenFolder(const std::string& path)
{
    OpenUrlOrSay(QUrl::fromLocalFile(QString::fromStdString(path)));
    return true;
}

