#pragma once
// What the desktop does with files, folders and addresses: open them, show
// them in the file manager, show their properties. Nothing here ever waits
// on the desktop: the window stays responsive whatever it does, and when the
// desktop has nothing to do it with (no opener, browser, e-mail program or
// file manager), the user is told what is missing.

#include <QString>
#include <QUrl>
#include <functional>

// Opens `url` with the desktop's opener (`xdg-open`) without waiting on it.
// When the opener cannot be started, or soon ends saying it found nothing to
// open the address with, `missing` runs on the UI thread.
void OpenUrlThen(const QUrl& url, std::function<void()> missing);
// The same, with a warning for `missing` that names what is lacking: a web
// browser, an e-mail program, a file manager or an application for the file.
void OpenUrlOrSay(const QUrl& url);
// The warning OpenUrlOrSay shows for `url`.
QString NothingToOpenText(const QUrl& url);

// Shows the file selected in its folder (the file manager's ShowItems),
// falling back to opening the folder when no file manager answers.
void ShowInFolder(const QString& filePath);
// Asks the file manager to show the file's properties; says so when none answers.
void ShowProperties(const QString& filePath);
