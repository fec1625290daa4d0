#pragma once
// The desktop's side of the core's platform interface: message boxes with the
// program's title, from any thread, and the desktop's handlers for URLs and
// folders.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/Platform.h"
#include "gui/Inbox.h"

class GuiPlatform : public Platform {
public:
    // Boxes are owned by `owner` (may be set later; null: no owner).
    // Made on the window's thread.
    explicit GuiPlatform(QWidget* owner = nullptr);
    ~GuiPlatform() override;

    void SetOwner(QWidget* owner) { m_owner = owner; }

    // On the window's thread: shows the box and returns when it is closed.
    // On another thread: has the window's thread show it and waits for the
    // answer, or until Abandon() (so a worker never hangs at exit).
    void Message(const std::string& text, MsgIcon icon) override;
    bool OpenUrl(const std::string& url) override;
    bool OpenFolder(const std::string& path) override;

    // From now on, workers no longer wait for boxes.
    void Abandon();

private:
    struct Request {
        QString text;
        MsgIcon icon = MsgIcon::None;
        bool done = false;
    };

    void ShowBox(const QString& text, MsgIcon icon);
    // On the window's thread: shows the box a worker asked for and answers it.
    void Answer(Request& request);

    QPointer<QWidget> m_owner;
    std::unique_ptr<QObject> m_home; // lives on the window's thread
    Inbox<std::shared_ptr<Request>> m_requests;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::atomic<bool> m_abandoned{false};
};
