#pragma once
// A batch's end told to the desktop while the program is not in front: a
// freedesktop notification (org.freedesktop.Notifications over D-Bus) whose
// click brings the program back. Without a session bus or a notification
// server nothing happens, and nothing waits for one.

#include <QDBusConnection>
#include <QObject>
#include <QString>

class DesktopNotice : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotice(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Shows `summary` and `body` in place of the one shown before.
    void Show(const QString& summary, const QString& body);
    // The id the server gave the last notification; 0 before its answer.
    uint Id() const { return m_id; }

signals:
    // The user clicked the notification.
    void clicked();

private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    uint m_id = 0;
};
