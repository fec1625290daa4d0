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

// Workers' requests reach the window's thread through this object's event
// queue; what they ask for stays in the guarded queue of the platform.
class GuiPlatform::Pump : public QObject {
    Q_OBJECT
public:
    explicit Pump(GuiPlatform* platform) : m_platform(platform) {}

public slots:
    void ShowPending() { m_platform->ShowPending(); }

private:
    GuiPlatform* m_platform;
};

GuiPlatform::GuiPlatform(QWidget* owner) : m_owner(owner), m_pump(std::make_unique<Pump>(this)) {}

GuiPlatform::~GuiPlatform() { Abandon(); }

void GuiPlatform::Message(const std::string& text, MsgIcon icon)
{
    const QString qtext = QString::fromStdString(text);
    if (!qApp || QThread::currentThread() == m_pump->thread()) {
        ShowBox(qtext, icon);
        return;
    }
    auto request = std::make_shared<Request>();
    request->text = qtext;
    request->icon = icon;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_abandoned.load())
            return;
        m_pending.push_back(request);
    }
    QMetaObject::invokeMethod(m_pump.get(), "ShowPending", Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_answered.wait(lock, [&] { return request->done || m_abandoned.load(); });
}

void GuiPlatform::ShowPending()
{
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_pending.empty())
                return;
            request = m_pending.front();
            m_pending.pop_front();
        }
        if (!m_abandoned.load())
            ShowBox(request->text, request->icon);
        std::lock_guard<std::mutex> lock(m_mutex);
        request->done = true;
        m_answered.notify_all();
    }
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
    return true;
}

bool GuiPlatform::OpenFolder(const std::string& path)
{
    OpenUrlOrSay(QUrl::fromLocalFile(QString::fromStdString(path)));
    return true;
}

#include "GuiPlatform.moc"
