/*
 * Turns taskbar states and done/total counts into property maps for the LauncherEntry Update
 * signal and sends them on the bus. m_progress keeps the last fraction, so switching back to
 * Normal or Paused sends it again. m_last records every map, even when no bus is connected.
 */
#include "gui/progress/TaskbarProgress.h"

#include <QDBusMessage>

TaskbarProgress::TaskbarProgress(QDBusConnection bus) : m_bus(std::move(bus)) {}

void TaskbarProgress::Send(const QVariantMap& properties)
{
    // Recorded before the bus check, so LastProperties reflects each request even without a
    // session bus.
    m_last = properties;
    if (!m_bus.isConnected())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/wavorin"),
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    // The signal carries the app URI first, then the property map.
    signal << QString::fromLatin1(kAppUri) << properties;
    m_bus.send(signal);
}

void TaskbarProgress::SetProgressState(TaskbarState state)
{
    m_state = state;
    QVariantMap p;
    switch (state) {
    case TaskbarState::None:
        p[QStringLiteral("progress-visible")] = false;
        p[QStringLiteral("urgent")] = false;
        // After None the fraction is 0, so a later Normal shows an empty bar until a value
        // arrives.
        m_progress = 0;
        break;
    case TaskbarState::Error:
        // Launchers have no red bar; asking for attention is their error signal.
        p[QStringLiteral("progress-visible")] = true;
        p[QStringLiteral("urgent")] = true;
        break;
    case TaskbarState::Indeterminate:
        // No moving bar either: an empty one says "busy, amount unknown".
        p[QStringLiteral("progress-visible")] = true;
        p[QStringLiteral("progress")] = 0.0;
        p[QStringLiteral("urgent")] = false;
        break;
    case TaskbarState::Normal:
    // Paused is sent exactly as Normal.
    case TaskbarState::Paused:
        p[QStringLiteral("progress-visible")] = true;
        p[QStringLiteral("progress")] = m_progress;
        p[QStringLiteral("urgent")] = false;
        break;
    }
    Send(p);
}

void TaskbarProgress::SetProgressValue(int done, int total)
{
    // For example, 3 of 4 gives 0.75, 5 of 4 is clamped to 1, and a total of 0 gives 0. This map
    // leaves "urgent" and m_state untouched.
    m_progress = total > 0 ? qBound(0.0, double(done) / double(total), 1.0) : 0.0;
    QVariantMap p;
    p[QStringLiteral("progress-visible")] = true;
    p[QStringLiteral("progress")] = m_progress;
    Send(p);
}
