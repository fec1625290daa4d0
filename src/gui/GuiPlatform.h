#pragma once
// The desktop's side of the core's platform interface: message boxes with the
// program's title, from any thread, and the desktop's handlers for URLs and
// folders.

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "base/Platform.h"

class GuiPlatform : public Platform {
public:
    // Boxes are owned by `owner` (may be set later; null: no owner).
    explicit GuiPlatform(QWidget* owner = nullptr) : m_owner(owner) {}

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
    void ShowBox(const QString& text, MsgIcon icon);

    QPointer<QWidget> m_owner;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::atomic<bool> m_abandoned{false};
};
