/*
 * Shows a desktop notification through the freedesktop Notifications D-Bus service and turns a
 * click on it into the clicked() signal. Each Show passes the id of the notification shown before,
 * so the server replaces it instead of stacking a new one. The reply to that call stores the
 * server's id in m_id, and the two bus signals are matched against it. A NotificationClosed for
 * that id resets m_id to 0. When the bus is not connected, nothing is sent and nothing is
 * subscribed.
 */
#include "gui/progress/DesktopNotice.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DesktopNotice::DesktopNotice(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // An empty service name matches these signals from any sender. The server raises them for
    // every notification it shows, so both slots compare the id with m_id.
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(OnActionInvoked(uint, QString)));
    m_bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(OnClosed(uint, uint)));
}

void DesktopNotice::Show(const QString& summary, const QString& body)
{
    if (!m_bus.isConnected())
        return;
    // Arguments in order: app name, id to replace (0 asks for a new one), icon, summary, body,
    // action pairs (key, label), hints, and -1 for the server's own timeout.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // "default" is the action a click on the notification itself invokes.
    call << QStringLiteral("Wavorin") << m_id << QStringLiteral("wavorin") << summary << body
         << QStringList{QStringLiteral("default"), QStringLiteral("Show Wavorin")}
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("wavorin")}} << int(-1);
    // Asynchronous: a slow or absent server never holds the window.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // On an error m_id keeps its old value. Two Shows sent before the first reply arrives both
        // carry that same old id.
        const QDBusPendingReply<uint> reply = *w;
        if (!reply.isError())
            m_id = reply.value();
        w->deleteLater();
    });
}

void DesktopNotice::OnActionInvoked(uint id, const QString& action)
{
    // While m_id is still 0 (no reply yet, or closed), no signal matches. An id of 0 from the bus
    // is never taken for ours.
    if (id != 0 && id == m_id && action == QStringLiteral("default"))
        emit clicked();
}

void DesktopNotice::OnClosed(uint id, uint)
{
    // Clearing the id makes the next Show ask for a fresh notification rather than replace one the
    // user already dismissed.
    if (id == m_id)
        m_id = 0;
}
