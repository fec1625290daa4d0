#pragma once
// The one way a front end runs a batch: the runner owns the job state, starts
// the batch thread, stops it with bounded waits, and never kills a thread. A
// thread still inside a library call when its runner goes is joined by the
// next batch (or by WaitForLingeringBatch at exit).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "batch/TaskBuilder.h"
#include "engine/ConvJob.h"

struct EngineObjects;

class BatchRunner {
public:
    // How long a stop may keep the caller waiting.
    static constexpr unsigned kStopWaitMs = 1000;

    // The reporter lives as long as the batch's threads may call it.
    BatchRunner(EngineObjects& engine, std::shared_ptr<BatchReporter> reporter);
    // Stops a batch still running: Stop, then WaitForThreads(kStopWaitMs).
    ~BatchRunner();
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // Converts up to `count` files at once: each converting worker beyond
    // the first gets engine objects of its own from `makeEngine` (null: no
    // more), and one more worker, without an engine, lets a file be read
    // back while the next converts. Before Start; returns the number of
    // files converted at once.
    unsigned SetWorkers(unsigned count, const std::function<std::unique_ptr<EngineObjects>()>& makeEngine);

    // Resets the job state and starts the batch thread, which first waits for
    // a lingering earlier batch. `startDelayMs` as RunBatch's.
    void Start(TaskList tasks, unsigned startDelayMs);
    // The same with tasks that come from `feed` while the batch runs.
    void Start(std::unique_ptr<TaskFeed> feed, const BatchPolicy& policy, std::vector<std::string> notReadable,
               unsigned startDelayMs);

    bool Running() const { return Job().m_running; }
    // For a reporter that must tell a stopped batch's reports from others.
    const std::atomic<bool>& RunningFlag() const { return Job().m_running; }
    bool Paused() const { return Job().m_paused; }
    void SetPaused(bool paused) { Job().m_paused = paused; }
    // Clears the running flag: every loop of the batch ends within moments,
    // the files being written are closed properly, no further file starts.
    void Stop() { Job().m_running = false; }
    // Waits for the resampler, the encoder and the batch thread (every
    // worker's among them) to end, at most `ms` after the first such wait of
    // this runner: Cancel and the destructor after it wait once in all. True
    // when every one has ended.
    bool WaitForThreads(unsigned ms);
    // The batch thread has ended (or never started).
    bool Finished() const;
    // Waits, without a limit, until every thread of the batch has ended.
    void Join();

    ConvJob& Job();
    const ConvJob& Job() const;
    // How the batch ended; complete once Finished().
    const BatchOutcome& Outcome() const;

private:
    struct Session;
    EngineObjects& m_engine;
    std::shared_ptr<Session> m_session;
    std::optional<std::chrono::steady_clock::time_point> m_waitDeadline;
};

// The engine objects of one more file worker, with the WMA profiles of
// `wmaProfileFile` loaded when a batch writes WMA (else empty); null when
// they cannot be made.
std::unique_ptr<EngineObjects> NewWorkerEngine(const std::string& wmaProfileFile);

// Waits until every batch whose runner went while one of its threads was
// still inside a library call has ended.
void WaitForLingeringBatch();
