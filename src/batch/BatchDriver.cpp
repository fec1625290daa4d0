#include "batch/BatchDriver.h"

#include <cerrno>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/Files.h"
#include "base/Strings.h"
#include "base/TimeText.h"
#include "batch/TaskOrder.h"
#include "engine/ConvJob.h"
#include "engine/EngineObjects.h"
#include "engine/Pipeline.h"

namespace {

// A bounded wait, then, if the thread still runs (it is inside a library
// call), wait it out: the next file must not start while it runs.
void WaitStage(ThreadSlot& slot)
{
    StageThreadPtr t = slot.Get();
    if (t && !t->WaitFor(kStageWaitMs))
        t->Join();
}

float SecondsSince(uint32_t tick) { return float(TickCount() - tick) / 1000.0f; }

float Speed(float audioSeconds, float elapsed) { return elapsed > 0 ? audioSeconds / elapsed : 0.0f; }

const std::string kSeparator(99, '-');

bool NotOlder(const struct stat& a, const struct stat& b)
{
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec)
        return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec >= b.st_mtim.tv_nsec;
}

// `path` and its numbered names up to the first free one (free on disk and
// not in `planned`, names a dry run has handed out): the first that is in
// `planned` or not older than the source.
std::string FindUpToDate(const std::string& path, const std::string& source, const std::set<std::string>* planned)
{
    struct stat src {};
    if (::stat(source.c_str(), &src) != 0)
        return {};
    std::string candidate = path;
    for (unsigned long long n = 2;; ++n) {
        if (planned && planned->count(candidate))
            return candidate;
        struct stat out {};
        if (::lstat(candidate.c_str(), &out) != 0)
            return {};
        if (S_ISREG(out.st_mode) && NotOlder(out, src))
            return candidate;
        candidate = NumberedPath(path, n);
    }
}

// A task made ready under the batch's lock, so that names are handed out in
// task order whatever the number of workers.
struct PreparedTask {
    std::string failedFolder; // the output folder could not be created
    std::string existing;     // skipped: the output that is up to date
    std::string output;
    int fd = -1;
};

PreparedTask Prepare(const CConversionTask& task, const BatchPolicy& policy)
{
    PreparedTask p;
    std::string folder = FolderOf(task.m_outputPath);
    if (!folder.empty())
        folder.pop_back(); // the folder itself, without its "/"
    if (!folder.empty() && !PathExists(folder) && !CreateFolderRecursive(folder)) {
        p.failedFolder = folder;
        return p;
    }
    if (policy.skipExisting) {
        p.existing = UpToDateOutput(task.m_outputPath, task.m_sourcePath);
        if (!p.existing.empty())
            return p;
    }
    // Never overwrite: a taken name gets a number.
    p.output = ReserveOutputPath(task.m_outputPath, p.fd);
    return p;
}

// What the workers of one batch share.
struct BatchState {
    ConvJob& job;
    const std::vector<CConversionTask>& tasks;
    const BatchPolicy policy;
    std::mutex mutex;
    int next = 0;                    // the next task to take
    std::vector<FileResult> results; // by task; Stopped until a task ends
};

FileResult ConvertTask(BatchState& b, ConvJob& job, EngineObjects& engine, int index, PreparedTask& p)
{
    BatchReporter* out = job.reporter;
    const int count = int(b.tasks.size());
    const int number = index + 1;
    CConversionTask task = b.tasks[size_t(index)];
    auto finish = [&](FileResult result, const std::string& destination) {
        // A task that the batch passes over counts as done, so the batch's
        // percentage still reaches its end.
        const bool passed = result == FileResult::Skipped || (result == FileResult::Failed && !b.policy.stopOnFailure);
        const uint64_t done = job.m_fileSamplesDone;
        if (passed && task.m_expectedSamples > done)
            job.Batch().m_batchSamplesDone.fetch_add(task.m_expectedSamples - done);
        if (out)
            out->FileFinished({number, task.m_sourcePath, destination, result});
        return result;
    };

    job.PostLog(kSeparator);
    job.m_fileSamplesDone = 0;
    const uint32_t taskStart = TickCount();
    if (out)
        out->TaskAnnounced(number, count);
    if (!p.failedFolder.empty()) {
        job.PostError(StrFormat("Fail to create folder %s !", p.failedFolder.c_str()));
        return finish(FileResult::Failed, {});
    }
    if (!p.existing.empty()) {
        job.PostLog(
            StrFormat("Skipped %s: %s exists and is not older.", task.m_sourcePath.c_str(), p.existing.c_str()));
        return finish(FileResult::Skipped, p.existing);
    }
    task.m_outputPath = p.output;

    if (out)
        out->FileStarted({number, count, task.m_sourcePath, task.m_outputPath});
    job.PostLog("Start a new converting task.");
    job.PostLog(StrFormat("Source:  %s.", task.m_sourcePath.c_str()));
    job.PostLog(StrFormat("Destination: %s.", task.m_outputPath.c_str()));

    job.m_running = true; // this worker's file; a stop of the batch still stops it
    job.StartFile();
    engine.DecodedRing.Reset();
    engine.EncoderRing.Reset();

    const std::shared_ptr<PipelineRun> run = PipelineRun::Create(task, job, engine, p.fd);
    p.fd = -1;
    if (!run->Convert())
        job.m_running = false;

    if (task.m_needsResample)
        WaitStage(job.m_resamplerThread);
    WaitStage(job.m_encoderThread);

    // A failed file leaves nothing that looks like an output; a stopped
    // one keeps what it has written, closed and playable.
    const bool failed = job.m_failed;
    if (failed && run->OutputCreated() && ::unlink(task.m_outputPath.c_str()) == 0)
        job.PostLog(StrFormat("Removed the unfinished output %s.", task.m_outputPath.c_str()), LogStatus::Warning);

    if (job.Running()) {
        const float secs = SecondsSince(taskStart);
        job.PostLog(
            StrFormat("Time elapsed %.2f secs, speed %.2fx.", double(secs), double(Speed(job.m_fileSeconds, secs))));
        job.PostLog("Converting status: OK.");
        return finish(FileResult::Converted, task.m_outputPath);
    }
    job.PostError("Converting status: ERROR.");
    return finish(failed ? FileResult::Failed : FileResult::Stopped, failed ? std::string() : task.m_outputPath);
}

void WorkerLoop(BatchState& b, ConvJob& job, EngineObjects& engine, TaskOrder::Port* port)
{
    const int count = int(b.tasks.size());
    for (;;) {
        int index = 0;
        PreparedTask p;
        {
            std::lock_guard<std::mutex> lock(b.mutex);
            if (b.next >= count || !b.job.m_running)
                return;
            index = b.next++;
            b.job.m_taskIndex = index;
            p = Prepare(b.tasks[size_t(index)], b.policy);
        }
        if (port)
            port->Begin(index);
        const FileResult result = ConvertTask(b, job, engine, index, p);
        if (p.fd >= 0)
            ::close(p.fd);
        {
            std::lock_guard<std::mutex> lock(b.mutex);
            b.results[size_t(index)] = result;
        }
        // Without keep-going a failed file stops the batch (and the files
        // converted beside it) as it always has.
        if (result == FileResult::Failed && b.policy.stopOnFailure)
            b.job.m_running = false;
        if (port)
            port->End();
    }
}

void ReportSummary(const BatchState& b, BatchOutcome& outcome)
{
    const BatchCounts& c = outcome.counts;
    const bool asked = !b.policy.stopOnFailure || b.policy.skipExisting;
    if (!asked || (outcome.failed.empty() && outcome.skipped.empty()))
        return;
    b.job.PostLog(kSeparator);
    b.job.PostLog(StrFormat("Summary: %d converted, %d failed, %d skipped.", c.converted, c.failed, c.skipped),
                  c.failed ? LogStatus::Warning : LogStatus::Info);
    for (const std::string& path : outcome.failed)
        b.job.PostError(StrFormat("Failed: %s", path.c_str()));
    for (const std::string& path : outcome.skipped)
        b.job.PostLog(StrFormat("Skipped: %s", path.c_str()));
    if (c.converted == 0 && c.failed == 0 && c.notDone == 0)
        b.job.PostLog("Nothing converted: every output exists and is not older than its source.");
}

} // namespace

std::string NumberedPath(const std::string& path, unsigned long long n)
{
    constexpr size_t kNameMax = 255; // bytes of one name on Linux file systems
    const std::string folder = FolderOf(path);
    const std::string name = NameOf(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        dot = name.size(); // no extension
    const std::string ext = name.substr(dot);
    const std::string number = StrFormat(" (%llu)", n);
    const size_t room = kNameMax > number.size() + ext.size() ? kNameMax - number.size() - ext.size() : 0;
    return folder + CutBytes(name.substr(0, dot), room) + number + ext;
}

std::string ReserveOutputPath(const std::string& path, int& fd)
{
    std::string candidate = path;
    for (unsigned long long n = 2;; ++n) {
        fd = CreateNewFile(candidate);
        if (fd >= 0 || errno != EEXIST)
            return candidate;
        candidate = NumberedPath(path, n);
    }
}

std::string UpToDateOutput(const std::string& path, const std::string& source)
{
    return FindUpToDate(path, source, nullptr);
}

std::vector<PlannedOutput> PlanBatch(const std::vector<CConversionTask>& tasks, const BatchPolicy& policy)
{
    std::vector<PlannedOutput> plan;
    std::set<std::string> planned;
    for (const CConversionTask& t : tasks) {
        PlannedOutput p{t.m_sourcePath, {}, false};
        if (policy.skipExisting) {
            p.destination = FindUpToDate(t.m_outputPath, t.m_sourcePath, &planned);
            p.skip = !p.destination.empty();
        }
        if (!p.skip) {
            std::string candidate = t.m_outputPath;
            struct stat st {};
            for (unsigned long long n = 2; planned.count(candidate) || ::lstat(candidate.c_str(), &st) == 0; ++n)
                candidate = NumberedPath(t.m_outputPath, n);
            p.destination = candidate;
            planned.insert(candidate);
        }
        plan.push_back(std::move(p));
    }
    return plan;
}

void RunBatch(ConvJob& job, EngineObjects& engine, const std::vector<CConversionTask>& tasks, unsigned startDelayMs,
              const BatchPolicy& policy, BatchOutcome* outcome)
{
    ConvJob worker;
    RunBatch(job, {{&worker, &engine}}, tasks, startDelayMs, policy, outcome);
}

void RunBatch(ConvJob& job, const std::vector<BatchWorker>& workers, const std::vector<CConversionTask>& tasks,
              unsigned startDelayMs, const BatchPolicy& policy, BatchOutcome* outcome)
{
    BatchReporter* out = job.reporter;
    std::this_thread::sleep_for(std::chrono::milliseconds(startDelayMs));
    if (out)
        out->BatchStarted();
    job.m_batchStartTick = TickCount();
    job.m_taskIndex = 0;
    const int count = int(tasks.size());

    BatchState b{job, tasks, policy, {}, 0, std::vector<FileResult>(tasks.size(), FileResult::Stopped)};
    if (workers.size() == 1) {
        // One worker reports straight through, as the progress window wants.
        ConvJob& w = *workers[0].job;
        w.batch = &job;
        w.reporter = out;
        WorkerLoop(b, w, *workers[0].engine, nullptr);
    } else {
        TaskOrder order(out);
        std::vector<std::unique_ptr<TaskOrder::Port>> ports;
        for (const BatchWorker& worker : workers) {
            ports.push_back(std::make_unique<TaskOrder::Port>(order));
            worker.job->batch = &job;
            worker.job->reporter = ports.back().get();
        }
        for (size_t i = 0; i < workers.size(); ++i) {
            ConvJob* w = workers[i].job;
            EngineObjects* engine = workers[i].engine;
            TaskOrder::Port* port = ports[i].get();
            w->m_batchThread.Start([&b, w, engine, port] { WorkerLoop(b, *w, *engine, port); });
        }
        for (const BatchWorker& worker : workers)
            if (StageThreadPtr t = worker.job->m_batchThread.Get())
                t->Join();
    }
    job.m_taskIndex = b.next;

    BatchOutcome result;
    for (int i = 0; i < count; ++i) {
        const std::string& source = tasks[size_t(i)].m_sourcePath;
        switch (b.results[size_t(i)]) {
        case FileResult::Converted:
            ++result.counts.converted;
            break;
        case FileResult::Failed:
            ++result.counts.failed;
            result.failed.push_back(source);
            break;
        case FileResult::Skipped:
            ++result.counts.skipped;
            result.skipped.push_back(source);
            break;
        case FileResult::Stopped:
            ++result.counts.notDone;
            break;
        }
    }
    result.counts.stopped = !job.m_running;

    // Files passed over count as done, but their credit may land after the
    // last file's final report (another worker's, or one held for its turn):
    // one more report shows where the batch really ended.
    if (job.m_running && (result.counts.failed > 0 || result.counts.skipped > 0)) {
        const uint64_t total = job.m_batchSamplesTotal;
        const double done = total ? double(job.m_batchSamplesDone.load()) * 100.0 / double(total) : 100.0;
        job.ReportProgress(100.0f, float(done), true);
    }

    if (job.m_running && count > 1) {
        job.PostLog(kSeparator);
        const float secs = SecondsSince(job.m_batchStartTick);
        job.PostLog(StrFormat("Total time elapsed %.2f secs, overall speed %.2fx.", double(secs),
                              double(Speed(job.m_batchSeconds, secs))));
    }
    ReportSummary(b, result);
    if (out) {
        if (job.m_running)
            out->Finished();
        out->BatchEnded(result.counts);
    }
    if (outcome)
        *outcome = std::move(result);
}
