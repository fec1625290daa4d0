/*
 * Launch runs the body on a thread that sets m_done under m_mutex and notifies m_cv when the body
 * returns. WaitFor, Finished and Join all wait on or read that flag rather than the std::thread.
 * Join then reclaims the thread once, and the destructor joins only a launched thread.
 * ThreadSlot::Start publishes the StageThread in the slot before launching it, so any thread
 * reading the slot can wait for a body that is already running.
 */
#include "engine/StageThread.h"

#include <chrono>

StageThread::StageThread(std::function<void()> body) : m_body(std::move(body)) {}

StageThread::~StageThread()
{
    bool launched;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        launched = m_launched;
    }
    if (launched)
        Join();
}

void StageThread::Launch()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_launched)
        return;
    m_launched = true;
    try {
        m_thread = std::thread([this] {
            m_body();
            {
                std::lock_guard<std::mutex> done(m_mutex);
                m_done = true;
            }
            m_cv.notify_all();
        });
    } catch (...) {
        // No thread: nobody may wait for it forever.
        m_done = true;
        m_cv.notify_all();
        throw;
    }
}

bool StageThread::WaitFor(unsigned milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_done; });
}

bool StageThread::Finished()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
}

void StageThread::Join()
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_done; });
    }
    // call_once makes concurrent Join callers reclaim the std::thread only once, and it holds the
    // others until that join is done.
    std::call_once(m_joinOnce, [this] {
        if (m_thread.joinable())
            m_thread.join();
    });
}

StageThreadPtr ThreadSlot::Start(std::function<void()> body)
{
    auto thread = std::make_shared<StageThread>(std::move(body));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_thread = thread;
    }
    thread->Launch();
    return thread;
}

StageThreadPtr ThreadSlot::Get() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_thread;
}

void ThreadSlot::Clear()
{
    StageThreadPtr old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old.swap(m_thread);
    }
    // `old` joins outside the lock if it was the last holder.
}

bool ThreadSlot::WaitFor(unsigned milliseconds) const
{
    StageThreadPtr t = Get();
    // An empty slot counts as finished, so waiting on a stage that never started returns true at
    // once.
    return !t || t->WaitFor(milliseconds);
}
