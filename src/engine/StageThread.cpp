#include "engine/StageThread.h"

#include <chrono>

StageThread::StageThread(std::function<void()> body)
    : m_thread([this, body = std::move(body)] {
          body();
          {
              std::lock_guard<std::mutex> lock(m_mutex);
              m_done = true;
          }
          m_cv.notify_all();
      })
{
}

StageThread::~StageThread() { Join(); }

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
    std::call_once(m_joinOnce, [this] {
        if (m_thread.joinable())
            m_thread.join();
    });
}

StageThreadPtr ThreadSlot::Start(std::function<void()> body)
{
    auto thread = std::make_shared<StageThread>(std::move(body));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_thread = thread;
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
    return !t || t->WaitFor(milliseconds);
}
