/*
 * Provides the GUI test helpers on top of Qt's event loop: polling waits, a timer-driven catcher
 * that answers modal message boxes, a one-shot hook for the next modal widget, and a PATH override
 * that puts a recording xdg-open script first. Both modal helpers poll every 10 ms from a QTimer,
 * so they act only while the test is running an event loop, such as a modal exec or WaitFor.
 * StubOpener changes the process environment and puts PATH back in its destructor.
 */
#include "GuiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUuid>

QString ResetProfileStore()
{
    // A random UUID on each call gives every test a new, empty folder, even within one process.
    const QString dir =
        GuiTestConfigDir() + QStringLiteral("/profile-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(dir);
    // Applies to QSettings objects created after this call.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
    return dir;
}

bool WaitFor(const std::function<bool()>& predicate, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Each round processes events for up to 10 ms, so timers and resizes are delivered, then
    // sleeps 1 ms. The time limit is checked only after the predicate has failed.
    while (!predicate()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(1);
    }
    return true;
}

bool ResizeAndWait(QWidget* window, const QSize& size, int timeoutMs)
{
    window->resize(size);
    // The lambda captures by reference, and it is used only inside WaitFor, which returns before
    // this function does.
    return WaitFor([&] { return window->size() == size; }, timeoutMs);
}

struct BoxCatcher::Impl {
    QTimer timer;
    QList<CaughtBox> boxes;
    int answer = 0;
};

BoxCatcher::BoxCatcher(int answer) : m_impl(new Impl)
{
    m_impl->answer = answer;
    m_impl->timer.setInterval(10);
    // The lambda holds the Impl pointer. The timer lives inside Impl, so deleting Impl in the
    // destructor also stops the timer.
    QObject::connect(&m_impl->timer, &QTimer::timeout, [impl = m_impl] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Skips a tick while no message box is the active modal widget, or while the box is not
        // shown yet.
        if (!box || !box->isVisible())
            return;
        QAbstractButton* byDefault = box->defaultButton();
        impl->boxes.append({box->windowTitle(), box->text(), int(box->icon()), box->informativeText(),
                            byDefault ? int(box->standardButton(byDefault)) : 0});
        // Answer order: the requested standard button if the box has it, else the default button,
        // else the escape button, else reject.
        if (QAbstractButton* a = impl->answer ? box->button(QMessageBox::StandardButton(impl->answer)) : nullptr)
            a->click();
        else if (QAbstractButton* b = box->defaultButton())
            b->click();
        else if (QAbstractButton* e = box->escapeButton())
            e->click();
        else
            box->reject();
    });
    m_impl->timer.start();
}

BoxCatcher::~BoxCatcher() { delete m_impl; }

const QList<CaughtBox>& BoxCatcher::Boxes() const { return m_impl->boxes; }

void OnNextModal(std::function<void(QWidget*)> action)
{
    // The timer is made on the heap and released with deleteLater after the first hit, so it is
    // not freed inside its own timeout slot.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped before the action runs, so a modal that the action opens is not caught as a
        // second hit.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

StubOpener::StubOpener(int exitCode, bool present) : m_oldPath(qEnvironmentVariable("PATH"))
{
    m_dir = QDir::temp().filePath(QStringLiteral("stub-opener-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    QDir().mkpath(m_dir);
    if (present) {
        QFile script(m_dir + QStringLiteral("/xdg-open"));
        script.open(QIODevice::WriteOnly);
        // The script adds its first argument as one line to the folder's opened file, then exits
        // with the requested code.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1/opened'\nexit %2\n")
                         .arg(m_dir)
                         .arg(exitCode)
                         .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // With present false, PATH holds only the empty stub folder, so no program can be found by
    // name, xdg-open included.
    qputenv("PATH", (present ? m_dir + QLatin1Char(':') + m_oldPath : m_dir).toLocal8Bit());
}

StubOpener::~StubOpener()
{
    qputenv("PATH", m_oldPath.toLocal8Bit());
    QDir(m_dir).removeRecursively();
}

QStringList StubOpener::Opened() const
{
    QFile log(m_dir + QStringLiteral("/opened"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // A missing log means nothing was opened; empty lines are dropped.
    return QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
