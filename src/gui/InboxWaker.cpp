#include "gui/InboxWaker.h"

InboxWaker::InboxWaker(QObject* receiver, std::function<void()> drain)
{
    // The receiver is the context: a wake-up still queued when it goes is dropped.
    connect(this, &InboxWaker::wake, receiver, [drain = std::move(drain)] { drain(); }, Qt::QueuedConnection);
}
