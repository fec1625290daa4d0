#pragma once
// A worker thread that can be waited on with a time limit, by several waiters,
// for as long as anybody holds it. It is never killed: when the last holder
// lets go, the destructor joins.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class StageThread {
public:
    // Runs nothing yet: Launch starts the body, so the thread can be made
    // known to its waiters before it runs.
    explicit StageThread(std::function<void()> body);
    ~StageThread();

    StageThread(const StageThread&) = delete;
    StageThread& operator=(const StageThread&) = delete;

    // Starts the body on a thread of its own; once only.
    void Launch();
    // True when the body has ended (at once if it already had).
    bool WaitFor(unsigned milliseconds);
    // Waits without a limit and reclaims the thread.
    void Join();
    bool Finished();

private:
    std::function<void()> m_body;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_launched = false;
    bool m_done = false;
    std::once_flag m_joinOnce;
    std::thread m_thread;
};

using StageThreadPtr = std::shared_ptr<StageThread>;

// A thread reference in the job state. Readable from any thread; empty
// before the first file and for a file whose stage never started.
class ThreadSlot {
public:
    // Publishes the thread in the slot, then starts it: whoever looks at the
    // slot from then on can wait for it.
    StageThreadPtr Start(std::function<void()> body);
    StageThreadPtr Get() const;
    void Clear();

    // Bounded wait on whatever the slot holds; true when nothing runs.
    bool WaitFor(unsigned milliseconds) const;

private:
    mutable std::mutex m_mutex;
    StageThreadPtr m_thread;
};
