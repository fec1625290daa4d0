#include "gui/DesktopServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

// An asynchronous call to the file manager; `fallback` runs when it fails.
void CallFileManager(const QString& method, const QString& filePath, std::function<void()> fallback)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (fallback)
            fallback();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    call << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [fallback](QDBusPendingCallWatcher* w) {
        if (w->isError() && fallback)
            fallback();
        w->deleteLater();
    });
}

} // namespace

bool OpenWithDesktop(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void ShowInFolder(const QString& filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    CallFileManager(QStringLiteral("ShowItems"), filePath, [folder] { OpenWithDesktop(folder); });
}

void ShowProperties(const QString& filePath) { CallFileManager(QStringLiteral("ShowItemProperties"), filePath, {}); }
