/*
 * Desktop implementations of the window's hooks: a file dialog for picking several existing files,
 * a folder picker, the live keyboard modifiers, and URL opening. Both pickers return an empty
 * result when the user cancels.
 */
#include "gui/main/TarnHooks.h"

#include "gui/DesktopServices.h"
#include <QFileDialog>
#include <QGuiApplication>

#include "gui/widgets/FolderDialog.h"

QStringList CTarnHooks::ChooseFiles(QWidget* owner, const QString& filter)
{
    QFileDialog dialog(owner, QString(), QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A name typed without an extension gets ".mp3".
    dialog.setDefaultSuffix(QStringLiteral("mp3"));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString CTarnHooks::ChooseFolder(QWidget* owner, const QString& title)
{
    CFolderDialog picker(title, QString(), owner);
    if (picker.DoModal() != CFolderDialog::Ok)
        return {};
    return picker.GetFolderPath();
}

Qt::KeyboardModifiers CTarnHooks::Modifiers() { return QGuiApplication::queryKeyboardModifiers(); }

bool CTarnHooks::OpenUrl(const QUrl& url)
{
    OpenUrlOrSay(url);
    // Any failure is left to OpenUrlOrSay to handle; the caller always sees true.
    return true;
}
