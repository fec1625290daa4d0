#include "batch/BatchRunner.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "batch/BatchDriver.h"
#include "engine/EngineObjects.h"
#include "engine/mp3/Mp3Formats.h"
#include "engine/wma/CodecBox.h"
#include "engine/wma/WmaFormats.h"

// What the batch's threads use. It outlives the runner when a thread is
// still inside a library call as the runner goes.
struct BatchRunner::Session {
    ConvJob job;
    std::shared_ptr<BatchReporter> reporter;
    std::unique_ptr<TaskFeed> feed;
    std::vector<std::string> notReadable;
    BatchPolicy policy;
    BatchOutcome outcome;
    // One per file worker; the first worker uses the runner's engine.
    std::vector<std::unique_ptr<ConvJob>> workerJobs;
    std::vector<std::unique_ptr<EngineObjects>> workerEngines;

    std::vector<const ThreadSlot*> Slots() const
    {
        std::vector<const ThreadSlot*> slots;
        for (const auto& w : workerJobs)
            for (const ThreadSlot* slot : {&w->m_resamplerThread, &w->m_encoderThread, &w->m_batchThread})
                slots.push_back(slot);
        for (const ThreadSlot* slot : {&job.m_resamplerThread, &job.m_encoderThread, &job.m_batchThread})
            slots.push_back(slot);
        return slots;
    }
    std::vector<StageThreadPtr> Threads() const
    {
        std::vector<StageThreadPtr> threads;
        for (const ThreadSlot* slot : Slots())
            threads.push_back(slot->Get());
        return threads;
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
    m_session->workerJobs.push_back(std::make_unique<ConvJob>());
}

unsigned BatchRunner::SetWorkers(unsigned count, const std::function<std::unique_ptr<EngineObjects>()>& makeEngine)
{
    Session& s = *m_session;
    while (s.workerEngines.size() + 1 < std::max(1u, count)) {
        std::unique_ptr<EngineObjects> engine = makeEngine ? makeEngine() : nullptr;
        if (!engine)
            break;
        s.workerEngines.push_back(std::move(engine));
    }
    // One worker more than engines: it reads a finished output back while
    // the others convert the next files.
    while (s.workerJobs.size() < s.workerEngines.size() + 2)
        s.workerJobs.push_back(std::make_unique<ConvJob>());
    return unsigned(s.workerEngines.size() + 1);
}

const BatchOutcome& BatchRunner::Outcome() const { return m_session->outcome; }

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
    const uint64_t samples = list.batchSamplesTotal;
    Start(std::make_unique<ListFeed>(std::move(list.tasks), samples), list.policy, std::move(list.notReadable),
          startDelayMs);
}

void BatchRunner::Start(std::unique_ptr<TaskFeed> feed, const BatchPolicy& policy,
                        std::vector<std::string> notReadable, unsigned startDelayMs)
{
    Session& s = *m_session;
    ConvJob& job = s.job;
    m_waitDeadline.reset();
    job.m_batchSamplesTotal = feed->Samples();
    s.feed = std::move(feed);
    s.notReadable = std::move(notReadable);
    s.policy = policy;
    s.outcome = {};
    job.m_paused = false;
    job.m_fileSeconds = 0.0f;
    job.m_batchSeconds = 0.0f;
    job.m_taskIndex = 0;
    job.m_fileSamplesDone = 0;
    job.m_batchSamplesDone = 0;
    job.ClearNotices();
    job.m_running = true;
    Session* session = &s;
    EngineObjects* engine = &m_engine;
    job.m_batchThread.Start([session, engine, startDelayMs] {
        WaitForLingeringBatch();
        std::vector<BatchWorker> workers;
        for (size_t i = 0; i < session->workerJobs.size(); ++i) {
            EngineObjects* own = i == 0 ? engine
                                 : i <= session->workerEngines.size() ? session->workerEngines[i - 1].get()
                                                                      : nullptr;
            workers.push_back({session->workerJobs[i].get(), own});
        }
        RunBatch(session->job, workers, *session->feed, startDelayMs, session->policy, &session->outcome,
                 session->notReadable);
    });
}

bool BatchRunner::WaitForThreads(unsigned ms)
{
    using namespace std::chrono;
    if (!m_waitDeadline)
        m_waitDeadline = steady_clock::now() + milliseconds(ms);
    bool ended = true;
    for (const ThreadSlot* slot : m_session->Slots()) {
        const auto left = duration_cast<milliseconds>(*m_waitDeadline - steady_clock::now()).count();
        ended = slot->WaitFor(unsigned(std::max<long long>(0, left))) && ended;
    }
    return ended;
}

bool BatchRunner::Finished() const { return m_session->job.m_batchThread.WaitFor(0); }

void BatchRunner::Join() { m_session->JoinAll(); }

// The engine objects of one more file worker: the profiles loaded, as the
// front end's (which has checked the file); each task selects its own.
std::unique_ptr<EngineObjects> NewWorkerEngine(const std::string& wmaProfileFile)
{
    auto engine = std::make_unique<EngineObjects>();
    if (!Mp3Handle(engine->formats))
        return nullptr;
    if (!wmaProfileFile.empty()) {
        try {
            WmaWriter(engine->formats).LoadProfileFile(wmaProfileFile);
        } catch (const CodecBoxError&) {
            return nullptr; // fewer workers; the front end's engine has shown it works
        }
    }
    return engine;
}
