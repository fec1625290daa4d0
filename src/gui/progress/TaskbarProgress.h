#pragma once
// Progress on the program's launcher or taskbar entry, through the
// com.canonical.Unity.LauncherEntry D-Bus signal that KDE Plasma, GNOME docks
// and others show. Without a session bus every call does nothing.

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

enum class TaskbarState { None, Normal, Paused, Error, Indeterminate };

class TaskbarProgress {
public:
    // The desktop entry the launcher knows the program by.
    static constexpr const char* kAppUri = "application://wavorin.desktop";

    explicit TaskbarProgress(QDBusConnection bus = QDBusConnection::sessionBus());

    void SetProgressState(TaskbarState state);
    // `done` out of `total`.
    void SetProgressValue(int done, int total);

    TaskbarState State() const { return m_state; }
    // What the last signal carried (empty before the first).
    const QVariantMap& LastProperties() const { return m_last; }

private:
    void Send(const QVariantMap& properties);

    QDBusConnection m_bus;
    TaskbarState m_state = TaskbarState::None;
    double m_progress = 0;
    QVariantMap m_last;
};
