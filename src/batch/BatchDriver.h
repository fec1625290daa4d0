#pragma once
// Runs the task list of one batch, first to last, on one worker or on
// several side by side.

#include <functional>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Strings.h"
#include "engine/BatchReporter.h"
#include "engine/ConversionTask.h"

struct ConvJob;
struct EngineObjects;

// What a batch does when a file fails or its output already exists.
struct BatchPolicy {
    bool stopOnFailure = true; // false: a failed file is logged and the batch goes on
    bool skipExisting = false; // a complete output not older than its source is kept and its task skipped
    bool verify = true;        // each output is read back in full before it counts as converted
    // A file the user stopped keeps what it has written under its name (the
    // progress window); otherwise nothing of it is kept.
    bool keepPartialOnStop = false;
};

// How a batch ended, for the front end's exit status. A library names only
// the first of its files in a list that could hold thousands; the counts
// hold them all.
struct BatchOutcome {
    static constexpr size_t kNamedFailed = 1000;
    static constexpr size_t kNamedSkipped = 10;
    static constexpr size_t kNamedNotStarted = 10;
    BatchCounts counts;
    std::vector<std::string> failed;      // source paths, in task order
    std::vector<std::string> skipped;     // the same
    std::vector<std::string> notReadable; // rows no task was made of, in list order
    std::vector<std::string> stopped;     // started, then stopped with the batch
    std::vector<std::string> notStarted;  // never started: the batch stopped first
};

// Where a batch's tasks come from: a list made before it starts, or a scan
// that finds them while the batch runs, so that a library of any size holds
// only the tasks about to convert.
class TaskFeed {
public:
    virtual ~TaskFeed() = default;
    // The next tasks in order, empty at the end. A group holds the whole of
    // each album in it (m_album numbers albums from 0 within the group). Asked
    // by one worker at a time, while the others go on converting.
    virtual std::vector<CConversionTask> Next() = 0;
    // The number of tasks and their expected samples (progress and counts)
    // as known before the batch starts.
    virtual int Count() const = 0;
    virtual uint64_t Samples() const = 0;
};

// The tasks of a list, in one group.
class ListFeed : public TaskFeed {
public:
    ListFeed(std::vector<CConversionTask> tasks, uint64_t samples);
    std::vector<CConversionTask> Next() override;
    int Count() const override { return m_count; }
    uint64_t Samples() const override { return m_samples; }

private:
    std::vector<CConversionTask> m_tasks;
    int m_count;
    uint64_t m_samples;
};

// One file worker: its own job state (the batch's job is set as its `batch`
// by RunBatch) and engine objects, which it lends to whichever worker
// converts next. A worker with no engine (null) takes part only when outputs
// are read back: it converts with a lent engine while its own last output is
// checked without one.
struct BatchWorker {
    ConvJob* job = nullptr;
    EngineObjects* engine = nullptr;
};

// The batch thread's body, on one worker. `startDelayMs` lets a window
// finish opening before the first line arrives; a console passes 0.
void RunBatch(ConvJob& job, EngineObjects& engine, const std::vector<CConversionTask>& tasks,
              unsigned startDelayMs = 500, const BatchPolicy& policy = {}, BatchOutcome* outcome = nullptr,
              const std::vector<std::string>& notReadable = {});

// The same on every worker of `workers`, each converting one file at a time
// on a thread of its own (one worker runs on the calling thread); as many
// files convert at once as there are engines. Outputs are
// named in task order, so names match a run on one worker, and reports reach
// `job.reporter` in task order with each file's lines together.
// `notReadable`: the list's rows no task was made of, counted and named at the end.
void RunBatch(ConvJob& job, const std::vector<BatchWorker>& workers, const std::vector<CConversionTask>& tasks,
              unsigned startDelayMs, const BatchPolicy& policy, BatchOutcome* outcome,
              const std::vector<std::string>& notReadable = {});

// The same, the tasks coming from `feed`.
void RunBatch(ConvJob& job, const std::vector<BatchWorker>& workers, TaskFeed& feed, unsigned startDelayMs,
              const BatchPolicy& policy, BatchOutcome* outcome, const std::vector<std::string>& notReadable = {});

// "11 converted, 1 failed, 0 skipped", then the not readable, stopped and
// not started files when there are any.
std::string CountsText(const BatchCounts& counts);

// "D/song.mp3" with n = 2 gives "D/song (2).mp3"; a stem that would make the
// name too long for the file system is shortened until it fits.
std::string NumberedPath(const std::string& path, unsigned long long n);

// An output of the task's source that makes converting it again needless:
// its output path, or one of its numbered names up to the first free one,
// that is complete (its headers give the source's length) and not older than
// the source. Empty when there is none. `incomplete`, when given, gets the
// first of those names that holds an incomplete output this program wrote
// (stopped or cut short), which a new conversion may replace. The source
// itself is never its own output.
std::string UpToDateOutput(const CConversionTask& task, std::string* incomplete = nullptr);

// Called with the finished output's (temporary) path just before it is read
// back; for tests that damage it there.
void SetBeforeVerifyHook(std::function<void(const std::string&)> hook);

// What a batch would do with each task, without writing anything.
struct PlannedOutput {
    std::string source, destination;
    bool skip = false; // destination is the output that exists already
};
std::vector<PlannedOutput> PlanBatch(const std::vector<CConversionTask>& tasks, const BatchPolicy& policy);

// Output paths handed out by a batch or a plan, each with the source it was
// handed to, kept as 64-bit hashes: a library's worth costs tens of bytes a
// name. Two names that share a hash (about one chance in 10^8 among a
// million) would give the second a number it did not need: a harmless name,
// never an overwrite.
class NameSet {
public:
    bool Contains(const std::string& path) const { return m_owners.count(Hash(path)) != 0; }
    // Whether `path` went to a source other than `source`.
    bool HeldByOther(const std::string& path, const std::string& source) const
    {
        const auto it = m_owners.find(Hash(path));
        return it != m_owners.end() && it->second != Hash(source);
    }
    // False when it was there already.
    bool Insert(const std::string& path, const std::string& source)
    {
        return m_owners.emplace(Hash(path), Hash(source)).second;
    }

private:
    static uint64_t Hash(const std::string& text) { return Fnv1a64(text); }
    std::unordered_map<uint64_t, uint64_t> m_owners;
};

// PlanBatch one task at a time, as a library is scanned.
class BatchPlanner {
public:
    explicit BatchPlanner(const BatchPolicy& policy) : m_policy(policy) {}
    PlannedOutput Plan(const CConversionTask& task);

private:
    BatchPolicy m_policy;
    NameSet m_planned;
};

// Wait limit for a stage thread after its file, in milliseconds.
constexpr unsigned kStageWaitMs = 10000;
