/*
 * Opens addresses and shows files for the desktop: OpenUrlThen spawns xdg-open and WatchOpener
 * polls it from a Qt timer, calling the missing callback when it fails within kAnswerMs.
 * ShowInFolder and ShowProperties call the freedesktop FileManager1 D-Bus interface asynchronously
 * and fall back when the call fails.
 */
#include "gui/DesktopServices.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "gui/widgets/AppIcon.h"

// Passed to posix_spawnp so the opener inherits this process's environment.
extern char** environ;

namespace {

// The opener says within moments that it has nothing for the address; a
// browser it started and that ends later with an error is no such answer.
constexpr int kAnswerMs = 15000;
constexpr int kPollMs = 100;

void SayNothingToOpen(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, AppTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

// Runs `xdg-open url` in the background: -1 when it cannot be started.
pid_t StartOpener(const QUrl& url)
{
    // A local file goes as its plain path in local 8-bit encoding, anything else as the encoded
    // URL.
    const QByteArray target = url.isLocalFile() ? url.toLocalFile().toLocal8Bit() : url.toEncoded();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input and output go to /dev/null; standard error stays inherited.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char name[] = "xdg-open";
    char* argv[] = {name, const_cast<char*>(target.constData()), nullptr};
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, name, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp searches PATH and reports failure through its return value, so pid is used only
    // on success.
    return err == 0 ? pid : -1;
}

// Polls the opener from the UI thread until it ends or has had its time;
// after that a thread of its own waits for it, so it never lingers as a zombie.
void WatchOpener(pid_t pid, std::function<void()> missing)
{
    // Parented to qApp so it outlives this call; it deletes itself with deleteLater once the
    // opener is settled.
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pid, clock, missing = std::move(missing)] {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == 0 && clock->elapsed() < kAnswerMs)
            return;
        timer->stop();
        timer->deleteLater();
        // Still running after kAnswerMs: a detached thread reaps it later and no answer is given.
        if (done == 0) {
            std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
            return;
        }
        // Only an exit with non-zero status or a death by signal counts as nothing to open; a
        // waitpid error calls nothing.
        if (done == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0) && missing)
            missing();
    });
    timer->start(kPollMs);
}

// An asynchronous call to the file manager; `fallback` runs when it fails.
void CallFileManager(const QString& method, const QString& filePath, std::function<void()> fallback)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the fallback is queued with a zero-delay timer, so it runs after this
    // call returns.
    if (!bus.isConnected()) {
        if (fallback)
            QTimer::singleShot(0, qApp, fallback);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    call << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
    // The reply is awaited at most 5000 ms; a timeout arrives as an error and so runs the fallback
    // too.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [fallback](QDBusPendingCallWatcher* w) {
        if (w->isError() && fallback)
            fallback();
        w->deleteLater();
    });
}

} // namespace

void OpenUrlThen(const QUrl& url, std::function<void()> missing)
{
    const pid_t pid = StartOpener(url);
    if (pid < 0) {
        // Told after the command that asked has returned, as a late answer would be.
        if (missing)
            QTimer::singleShot(0, qApp, missing);
        return;
    }
    WatchOpener(pid, std::move(missing));
}

QString NothingToOpenText(const QUrl& url)
{
    const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toString();
    // Checks go in order: mailto, any other non-local address, a local folder, a local .html file
    // in any case, then anything else; e.g. /music/index.HTML gets the web browser text.
    if (url.scheme() == QLatin1String("mailto"))
        return QStringLiteral("No e-mail program could be started to write to %1.\n\n"
                              "Install one, or write to that address yourself.")
            .arg(url.path());
    if (!url.isLocalFile())
        return QStringLiteral("No web browser could be started to open %1.\n\n"
                              "Install one, or open the address yourself.")
            .arg(shown);
    if (QFileInfo(shown).isDir())
        return QStringLiteral("No file manager could be started to show %1.\n\n"
                              "Install one, or open the folder yourself.")
            .arg(shown);
    if (shown.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
        return QStringLiteral("No web browser could be started to open %1.\n\n"
                              "Install one, or open the page yourself.")
            .arg(shown);
    return QStringLiteral("No application could be started to open %1.").arg(shown);
}

void OpenUrlOrSay(const QUrl& url)
{
    const QString text = NothingToOpenText(url);
    OpenUrlThen(url, [text] { SayNothingToOpen(text); });
}

void ShowInFolder(const QString& filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    // When the file manager call fails, the containing folder is opened with xdg-open instead,
    // with its own message if that fails too.
    CallFileManager(QStringLiteral("ShowItems"), filePath, [folder] { OpenUrlOrSay(QUrl::fromLocalFile(folder)); });
}

void ShowProperties(const QString& filePath)
{
    // Here the fallback opens nothing and only shows the message.
    CallFileManager(QStringLiteral("ShowItemProperties"), filePath, [filePath] {
        SayNothingToOpen(QStringLiteral("No file manager answered to show the properties of %1.\n\n"
                                        "Install one that shows file properties.")
                             .arg(filePath));
    });
}
