#pragma once
// The one way worker threads hand things to an object on the window's thread.
//
// An Inbox belongs to its receiver (a QObject on the window's thread) and
// hands events of one type to one handler there, in the order they were
// posted. Workers post through an InboxSender, a copyable handle that may
// outlive the receiver. One mutex guards the queue; the first post after a
// drain wakes the receiver once through its event queue, by a signal whose
// connection the compiler checks (no slot named by a string). Closing the
// inbox, which its destructor does, drops what is queued and refuses every
// later post, so nothing reaches a receiver that is gone.

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "gui/InboxWaker.h"

namespace inbox_detail {

template <class Event>
struct State {
    std::mutex lock;
    std::deque<Event> queue;
    InboxWaker* waker = nullptr; // null once closed
    bool wakePending = false;
    std::function<void(Event&)> handle; // called on the receiver's thread only

    bool Post(Event&& event)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!waker)
            return false;
        queue.push_back(std::move(event));
        if (!wakePending) {
            wakePending = true;
            // Under the lock: Close() cannot run meanwhile, so the waker is alive.
            emit waker->wake();
        }
        return true;
    }

    // One event at a time, so a handler that opens a dialog (and with it an
    // event loop) or closes the inbox leaves the rest in order or dropped.
    void Drain()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            wakePending = false;
        }
        for (;;) {
            std::optional<Event> next;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (!waker || queue.empty())
                    return;
                next.emplace(std::move(queue.front()));
                queue.pop_front();
            }
            handle(*next);
        }
    }
};

} // namespace inbox_detail

template <class Event>
class InboxSender {
public:
    InboxSender() = default;
    // From any thread; false when the receiver is gone (the event is dropped).
    bool Post(Event event) const
    {
        auto state = m_state.lock();
        return state && state->Post(std::move(event));
    }

private:
    template <class>
    friend class Inbox;
    explicit InboxSender(std::weak_ptr<inbox_detail::State<Event>> state) : m_state(std::move(state)) {}
    std::weak_ptr<inbox_detail::State<Event>> m_state;
};

template <class Event>
class Inbox {
public:
    // Made on the receiver's thread; `handle` runs there.
    template <class Handler>
    Inbox(QObject* receiver, Handler handle) : m_state(std::make_shared<inbox_detail::State<Event>>())
    {
        m_state->handle = std::move(handle);
        m_waker = std::make_unique<InboxWaker>(receiver, [weak = std::weak_ptr(m_state)] {
            if (auto state = weak.lock())
                state->Drain();
        });
        m_state->waker = m_waker.get();
    }
    ~Inbox() { Close(); }
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    InboxSender<Event> Sender() const { return InboxSender<Event>(m_state); }
    bool Post(Event event) const { return m_state->Post(std::move(event)); }

    // On the receiver's thread: nothing queued or posted later is handled.
    void Close()
    {
        std::deque<Event> dropped; // destroyed outside the lock
        std::lock_guard<std::mutex> hold(m_state->lock);
        m_state->waker = nullptr;
        dropped.swap(m_state->queue);
    }

private:
    std::shared_ptr<inbox_detail::State<Event>> m_state;
    std::unique_ptr<InboxWaker> m_waker; // on the receiver's thread, outlives every post that sees it
};
