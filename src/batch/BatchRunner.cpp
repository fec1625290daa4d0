#include "batch/BatchRunner.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "batch/BatchDriver.h"

// What the batch's threads use. It outlives the runner when a thread is
// still inside a library call as the runner goes.
struct BatchRunner::Session {
    ConvJob job;
    std::shared_ptr<BatchReporter> reporter;
    std::vector<CConversionTask> tasks;

    std::vector<StageThreadPtr> Threads() const
    {
        return {job.m_resamplerThread.Get(), job.m_encoderThread.Get(), job.m_batchThread.Get()};
    }
    bool AllEnded() const
    {
        for (const StageThreadPtr& t : Threads())
            if (t && !t->Finished())
                return false;
        return true;
    }
    // The batch thread first: it starts the stage threads of each file.
    void JoinAll() const
    {
        if (StageThreadPtr batch = job.m_batchThread.Get())
            batch->Join();
        for (const StageThreadPtr& t : Threads())
            if (t)
                t->Join();
    }
};

namespace {
// Joins of batches whose threads outlived their runner.
std::mutex g_lingerMutex;
std::vector<std::function<void()>> g_lingerJoins;
} // namespace

void WaitForLingeringBatch()
{
    std::vector<std::function<void()>> joins;
    {
        std::lock_guard<std::mutex> lock(g_lingerMutex);
        joins.swap(g_lingerJoins);
    }
    for (auto& join : joins)
        join();
}

BatchRunner::BatchRunner(EngineObjects& engine, std::shared_ptr<BatchReporter> reporter)
    : m_engine(engine), m_session(std::make_shared<Session>())
{
    m_session->reporter = std::move(reporter);
    m_session->job.reporter = m_session->reporter.get();
}

BatchRunner::~BatchRunner()
{
    Stop();
    // Every loop of the batch ends within moments of the flag; give them the
    // time Cancel does (or what is left of it) before leaving them to the
    // next batch.
    WaitForThreads(kStopWaitMs);
    if (!m_session->AllEnded()) {
        std::shared_ptr<Session> session = m_session;
        std::lock_guard<std::mutex> lock(g_lingerMutex);
        g_lingerJoins.push_back([session] { session->JoinAll(); });
    }
}

ConvJob& BatchRunner::Job() { return m_session->job; }
const ConvJob& BatchRunner::Job() const { return m_session->job; }

void BatchRunner::Start(TaskList list, unsigned startDelayMs)
{
    Session& s = *m_session;
    ConvJob& job = s.job;
    m_waitDeadline.reset();
    s.tasks = std::move(list.tasks);
    job.m_batchSamplesTotal = list.batchSamplesTotal;
    job.m_paused = false;
    job.m_fileSeconds = 0.0f;
    job.m_batchSeconds = 0.0f;
    job.m_taskIndex = 0;
    job.m_fileSamplesDone = 0;
    job.m_batchSamplesDone = 0;
    job.m_running = true;
    Session* session = &s;
    EngineObjects* engine = &m_engine;
    job.m_batchThread.Start([session, engine, startDelayMs] {
        WaitForLingeringBatch();
        RunBatch(session->job, *engine, session->tasks, startDelayMs);
    });
}

bool BatchRunner::WaitForThreads(unsigned ms)
{
    using namespace std::chrono;
    if (!m_waitDeadline)
        m_waitDeadline = steady_clock::now() + milliseconds(ms);
    const ConvJob& job = m_session->job;
    bool ended = true;
    for (const ThreadSlot* slot : {&job.m_resamplerThread, &job.m_encoderThread, &job.m_batchThread}) {
        const auto left = duration_cast<milliseconds>(*m_waitDeadline - steady_clock::now()).count();
        ended = slot->WaitFor(unsigned(std::max<long long>(0, left))) && ended;
    }
    return ended;
}

bool BatchRunner::Finished() const { return m_session->job.m_batchThread.WaitFor(0); }

void BatchRunner::Join() { m_session->JoinAll(); }
