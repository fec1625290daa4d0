#pragma once
// File-system work that may hang (a dead network share, a stuck user-space
// file system) runs on a thread of its own while the window waits for it a
// bounded time. Work that does not finish in time marks its key (the share's
// mount point, or the path) as hanging: further work on that key is refused
// at once until the stuck piece ends, so threads do not pile up on a dead
// share. Such a thread is never killed; it ends when the system call does.

#include <QMetaObject>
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

class CBoundedWork {
public:
    static constexpr int kDefaultWaitMs = 1000;

    // Results that arrive after the wait are handed to `receiver`'s thread.
    explicit CBoundedWork(QObject* receiver) : m_shared(std::make_shared<Shared>()) { m_shared->receiver = receiver; }
    ~CBoundedWork()
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->receiver = nullptr;
    }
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
    // the first case `late`, if given, gets the result on the receiver's
    // thread once the work ends (and never after the receiver is gone).
    template <class R>
    std::optional<R> Run(const std::string& key, std::function<R()> work, std::function<void(R)> late = {})
    {
        if (IsHanging(key))
            return std::nullopt;
        auto job = std::make_shared<Job<R>>();
        try {
            std::thread([shared = m_shared, job, key, work = std::move(work)] {
                R result = work();
                std::function<void(R)> deliver;
                bool abandoned = false;
                {
                    std::lock_guard<std::mutex> hold(job->lock);
                    job->result = result;
                    job->done = true;
                    abandoned = job->abandoned;
                    deliver = std::move(job->late);
                }
                job->finished.notify_all();
                if (!abandoned)
                    return;
                std::lock_guard<std::mutex> hold(shared->lock);
                shared->hanging.erase(key);
                if (deliver && shared->receiver)
                    QMetaObject::invokeMethod(
                        shared->receiver, [deliver = std::move(deliver), result] { deliver(result); },
                        Qt::QueuedConnection);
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
        QObject* receiver = nullptr;
    };
    template <class R>
    struct Job {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        bool abandoned = false;
        std::optional<R> result;
        std::function<void(R)> late;
    };

    std::shared_ptr<Shared> m_shared;
    int m_waitMs = kDefaultWaitMs;
};
