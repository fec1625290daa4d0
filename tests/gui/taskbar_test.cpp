// Launcher progress as a desktop's dock receives it, on a private session bus.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QObject>
#include <QProcess>

#include "GuiTestSupport.h"
#include "gui/progress/TaskbarProgress.h"

namespace {

// Stands in for a dock: it keeps the argument list of every launcher-entry Update signal it sees.
class Dock : public QObject {
    Q_OBJECT
public:
    QList<QVariantList> updates;
public slots:
    // Argument 0 is the application URI, and argument 1 is the property map.
    void Update(const QDBusMessage& message) { updates << message.arguments(); }
};

TEST(TaskbarProgress, DockReceivesEveryState)
{
    QProcess daemon;
    // A private session bus keeps the test off the user's bus. --print-address writes the bus
    // address as the first output line, and --nofork keeps the daemon a child process that can be
    // killed.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        QDBusConnection program = QDBusConnection::connectToBus(address, QStringLiteral("program"));
        // Two named connections make the sender and the listener separate peers on the bus. The
        // dock matches any sender and path.
        QDBusConnection dockBus = QDBusConnection::connectToBus(address, QStringLiteral("dock"));
        ASSERT_TRUE(program.isConnected());
        Dock dock;
        ASSERT_TRUE(dockBus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                    QStringLiteral("Update"), &dock, SLOT(Update(QDBusMessage))));

        TaskbarProgress taskbar(program);
        taskbar.SetProgressState(TaskbarState::Normal);
        taskbar.SetProgressValue(42, 100);
        taskbar.SetProgressState(TaskbarState::Error);
        taskbar.SetProgressState(TaskbarState::None);
        // Four calls should produce four signals, in order. Delivery is asynchronous, hence the
        // wait.
        ASSERT_TRUE(WaitFor([&] { return dock.updates.size() == 4; }, 5000));

        for (const QVariantList& args : dock.updates)
            EXPECT_EQ(args.value(0).toString(), QStringLiteral("application://wavorin.desktop"));
        auto props = [&](int i) { return qdbus_cast<QVariantMap>(dock.updates[i].value(1)); };
        EXPECT_TRUE(props(0).value(QStringLiteral("progress-visible")).toBool());
        // A value of 42 out of 100 is sent as the fraction 0.42.
        EXPECT_DOUBLE_EQ(props(1).value(QStringLiteral("progress")).toDouble(), 0.42);
        EXPECT_TRUE(props(2).value(QStringLiteral("urgent")).toBool());
        EXPECT_FALSE(props(3).value(QStringLiteral("progress-visible")).toBool());
    }
    // Both connections are dropped by name after their objects have gone out of scope, and only
    // then is the daemon stopped.
    QDBusConnection::disconnectFromBus(QStringLiteral("program"));
    QDBusConnection::disconnectFromBus(QStringLiteral("dock"));
    daemon.kill();
    daemon.waitForFinished();
}

TEST(TaskbarProgress, WithoutABusNothingHappens)
{
    // A connection name that was never opened gives an unconnected bus. State and properties are
    // still kept locally: 7 out of 10 becomes 0.7.
    TaskbarProgress taskbar{QDBusConnection(QStringLiteral("no-such-connection"))};
    taskbar.SetProgressState(TaskbarState::Paused);
    taskbar.SetProgressValue(7, 10);
    EXPECT_EQ(taskbar.State(), TaskbarState::Paused);
    EXPECT_DOUBLE_EQ(taskbar.LastProperties().value(QStringLiteral("progress")).toDouble(), 0.7);
}

} // namespace

#include "taskbar_test.moc"
