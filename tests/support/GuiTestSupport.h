#pragma once
// Helpers for the GUI test programs (linked with wavorin_guitest_support,
// whose main() runs the tests under a QApplication on the offscreen platform
// with a private settings folder).

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>

class QMessageBox;
class QWidget;

// Readable QString values in GoogleTest messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// The per-process folder that stands in for $XDG_CONFIG_HOME; the profile
// store's files land in it.
QString GuiTestConfigDir();

// Points the profile store (QSettings, native format, user scope) at a fresh
// folder so each test starts empty. Returns that folder.
QString ResetProfileStore();

// Resizes a shown top-level window and waits until it has the new size.
bool ResizeAndWait(QWidget* window, const QSize& size, int timeoutMs = 2000);

// Waits until `predicate` holds, processing events; false on timeout.
bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 2000);

// A message box seen by BoxCatcher.
struct CaughtBox {
    QString title;
    QString text;
    int icon = 0; // QMessageBox::Icon
    QString details;        // its informative text
    int defaultButton = 0;  // QMessageBox::StandardButton that Enter presses
};

// While alive, answers every modal message box that opens (with `answer`
// when the box has that button, else its default or escape button) and
// records what it said.
class BoxCatcher {
public:
    explicit BoxCatcher(int answer = 0 /* QMessageBox::NoButton */);
    ~BoxCatcher();
    BoxCatcher(const BoxCatcher&) = delete;
    BoxCatcher& operator=(const BoxCatcher&) = delete;
    const QList<CaughtBox>& Boxes() const;

private:
    struct Impl;
    Impl* m_impl;
};

// While alive, `xdg-open` is a stand-in script first on PATH that records
// what it is asked to open and ends with `exitCode`; with `present` false
// there is no `xdg-open` on PATH at all.
class StubOpener {
public:
    explicit StubOpener(int exitCode, bool present = true);
    ~StubOpener();
    StubOpener(const StubOpener&) = delete;
    StubOpener& operator=(const StubOpener&) = delete;
    // What it was asked to open, in order.
    QStringList Opened() const;

private:
    QString m_dir, m_oldPath;
};

// Calls `action` with the next modal widget once it is open (polling), e.g.
// to drive a file dialog, then returns. Arm it before starting the modal run.
void OnNextModal(std::function<void(QWidget*)> action);
