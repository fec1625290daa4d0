#pragma once
// What the main window asks of the desktop beyond its own widgets: the file
// and folder pickers, the keyboard's modifier state and opening a URL. Tests
// hand in their own.

#include <QKeySequence>
#include <QStringList>
#include <QUrl>

class QWidget;

class CTarnHooks {
public:
    virtual ~CTarnHooks() = default;
    // The open-file dialog with several files allowed; empty when cancelled.
    virtual QStringList ChooseFiles(QWidget* owner, const QString& filter);
    // The folder picker; empty when cancelled.
    virtual QString ChooseFolder(QWidget* owner, const QString& title);
    // Shift and Control as they are held right now.
    virtual Qt::KeyboardModifiers Modifiers();
    // The desktop's handler for a web page, mail address or local file; false when none took it.
    virtual bool OpenUrl(const QUrl& url);
};
