#pragma once
// The wake-up of an Inbox: a signal emitted from any thread, connected once,
// on the receiver's thread, to the drain. Nothing a worker makes travels with
// it: the drain and everything it reads were made on the receiver's thread.

#include <QObject>
#include <functional>

class InboxWaker : public QObject {
    Q_OBJECT
public:
    // Made on the receiver's thread; `drain` runs there after each wake().
    InboxWaker(QObject* receiver, std::function<void()> drain);

signals:
    void wake();
};
