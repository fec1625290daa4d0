// The end of a batch told to the desktop, as a notification server on a
// private session bus receives it, and its click coming back.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "GuiTestSupport.h"
#include "gui/progress/DesktopNotice.h"

namespace {

// What a desktop's notification daemon offers: Notify, and the signals.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Each Notify call's eight arguments in the order they came. The test reads index 0 as the app
    // name, 1 as the id to replace, 3 as the summary, 4 as the body and 5 as the action list.
    QList<QVariantList> calls;
    // The next id is incremented before it is handed out, so the first new notice gets 42. That is
    // the id the test waits for and later sends back as a click.
    uint next = 41;
public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        calls << QVariantList{app, replaces, icon, summary, body, actions, hints, timeout};
        // A nonzero replaces id is returned unchanged, so a replacing notice keeps its id. A zero
        // one takes a fresh id: 41 becomes 42 on the first call.
        return replaces ? replaces : ++next;
    }
};

// Runs a dbus-daemon of its own for the test's lifetime, so the notification service is registered
// on this bus and not on the user's session bus.
struct PrivateBus {
    QProcess daemon;
    QString address;
    PrivateBus()
    {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // With --print-address the daemon writes its address as the first line of output. If it
        // does not start or print within 5000 ms each, address stays empty and the test stops at
        // its first assertion.
        if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // kill only signals the process; waitForFinished then waits for it to end before QProcess
        // is destroyed.
        daemon.kill();
        daemon.waitForFinished();
    }
};

TEST(DesktopNotice, ShowsTheCountsAndAClickComesBack)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    {
        // Two named connections to the same bus: one plays the program sending the notice, the
        // other plays the desktop owning the notification service. The names are released after
        // the block ends.
        QDBusConnection program = QDBusConnection::connectToBus(bus.address, QStringLiteral("program"));
        QDBusConnection desktop = QDBusConnection::connectToBus(bus.address, QStringLiteral("desktop"));
        NotificationServer server;
        ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                           QDBusConnection::ExportAllSlots));

        // The notice talks to the server only through the program connection.
        DesktopNotice notice(program);
        QSignalSpy clicked(&notice, &DesktopNotice::clicked);
        notice.Show(QStringLiteral("Finished converting"), QStringLiteral("11 converted, 1 failed, 0 skipped"));
        // Waits until the notice holds 42, the id the server returned for this first Notify.
        ASSERT_TRUE(WaitFor([&] { return notice.Id() == 42; }, 5000));
        ASSERT_EQ(server.calls.size(), 1);
        const QVariantList& call = server.calls[0];
        EXPECT_EQ(call[0].toString(), QStringLiteral("Wavorin"));
        EXPECT_EQ(call[3].toString(), QStringLiteral("Finished converting"));
        EXPECT_EQ(call[4].toString(), QStringLiteral("11 converted, 1 failed, 0 skipped"));
        EXPECT_TRUE(call[5].toStringList().contains(QStringLiteral("default"))) << "a click on it is an action";

        // The next batch's notice takes the place of this one.
        notice.Show(QStringLiteral("Finished converting"), QStringLiteral("1 converted, 0 failed, 0 skipped"));
        ASSERT_TRUE(WaitFor([&] { return server.calls.size() == 2; }, 5000));
        // The second Show passes the first notice's id as replaces, so the server hands back 42
        // again and no new notice is added.
        EXPECT_EQ(server.calls[1][1].toUInt(), 42u);

        // Another program's notice clicked is not ours; ours is.
        auto invoke = [&](uint id) {
            // The desktop connection emits ActionInvoked as a notification daemon would, carrying
            // the notice id and the action key.
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                             QStringLiteral("org.freedesktop.Notifications"),
                                                             QStringLiteral("ActionInvoked"));
            signal << id << QStringLiteral("default");
            desktop.send(signal);
        };
        // Id 7 was never handed to this notice. The wait and the final count show that only the
        // click for 42 reaches clicked.
        invoke(7);
        invoke(42);
        ASSERT_TRUE(WaitFor([&] { return clicked.size() >= 1; }, 5000));
        // The extra 100 ms gives a wrongly counted click time to arrive before the count is
        // checked.
        QTest::qWait(100);
        EXPECT_EQ(clicked.size(), 1);
    }
    // Runs after the inner block, so the connection objects and the server are already destroyed
    // when their names are released.
    QDBusConnection::disconnectFromBus(QStringLiteral("program"));
    QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
}

TEST(DesktopNotice, WithoutABusNothingHappensAndNothingWaits)
{
    // A connection under a name that was never connected. Show must return without blocking, and
    // Id keeps 0 because no server answered.
    DesktopNotice notice{QDBusConnection(QStringLiteral("no-such-connection"))};
    notice.Show(QStringLiteral("Finished converting"), QStringLiteral("1 converted, 0 failed, 0 skipped"));
    EXPECT_EQ(notice.Id(), 0u);
}

} // namespace

#include "notice_test.moc"
