#pragma once
// File-system work that may hang (a dead network share, a stuck user-space
// file system) runs on a thread of its own while the window waits for it a
// bounded time. Work that does not finish in time marks its key (the share's
// mount point, or the path) as hanging: further work on that key is refused
// at once until the stuck piece ends, so threads do not pile up on a dead
// share. Such a thread is never killed; it ends when the system call does.

#include <QObject>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "gui/Inbox.h"

class CBoundedWork : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultWaitMs = 1000;

    // Results that arrive after the wait are handed over on this object's
    // (the window's) thread.
    CBoundedWork();
    ~CBoundedWork() override;
    CBoundedWork(const CBoundedWork&) = delete;
    CBoundedWork& operator=(const CBoundedWork&) = delete;

    void SetWaitMs(int ms) { m_waitMs = ms; }
    int WaitMs() const { return m_waitMs; }

    bool IsHanging(const std::string& key) const
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        return m_shared->hanging.count(key) != 0;
    }

    // Runs `work` (which must own everything it uses) and returns its result,
    // or nothing when it did not end within the wait or `key` is hanging. In
    // the first case `late`, if given, gets the result on this object's
    // thread once the work ends (and never after this object is gone).
    template <class R>
    std::optional<R> Run(const std::string& key, std::function<R()> work, std::function<void(R)> late = {})
    {
        if (IsHanging(key))
            return std::nullopt;
        auto job = std::make_shared<Job<R>>();
        try {
            std::thread([shared = m_shared, job, key, work = std::move(work)] {
                R result = work();
                bool abandoned = false;
                {
                    std::lock_guard<std::mutex> hold(job->lock);
                    job->result = std::move(result);
                    job->done = true;
                    abandoned = job->abandoned;
                }
                job->finished.notify_all();
                if (!abandoned)
                    return;
                {
                    std::lock_guard<std::mutex> hold(shared->lock);
                    shared->hanging.erase(key);
                }
                if (job->late)
                    shared->late.Post([job] { job->late(*job->result); });
            }).detach();
        } catch (const std::system_error&) {
            return std::nullopt; // no thread to be had: as if the share did not answer
        }
        std::unique_lock<std::mutex> wait(job->lock);
        if (job->finished.wait_for(wait, std::chrono::milliseconds(m_waitMs), [&] { return job->done; }))
            return std::move(job->result);
        // Still under the job's lock, so the worker sees both marks or neither.
        job->abandoned = true;
        job->late = std::move(late);
        std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->hanging.insert(key);
        return std::nullopt;
    }

private:
    struct Shared {
        mutable std::mutex lock;
        std::set<std::string> hanging;
        InboxSender<std::function<void()>> late; // results that came late, to this object's thread
    };
    template <class R>
    struct Job {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        bool abandoned = false;
        std::optional<R> result;
        std::function<void(R)> late; // set before `abandoned`; read after the worker saw it
    };

    Inbox<std::function<void()>> m_late;
    std::shared_ptr<Shared> m_shared;
    int m_waitMs = kDefaultWaitMs;
};
