#pragma once
// Runs the task list of one batch, first to last, on one worker or on
// several side by side.

#include <string>
#include <vector>

#include "engine/BatchReporter.h"
#include "engine/ConversionTask.h"

struct ConvJob;
struct EngineObjects;

// What a batch does when a file fails or its output already exists.
struct BatchPolicy {
    bool stopOnFailure = true; // false: a failed file is logged and the batch goes on
    bool skipExisting = false; // an output not older than its source is kept and its task skipped
};

// How a batch ended, for the front end's exit status.
struct BatchOutcome {
    BatchCounts counts;
    std::vector<std::string> failed;  // source paths, in task order
    std::vector<std::string> skipped; // the same
};

// One file worker: its own job state (the batch's job is set as its `batch`
// by RunBatch) and its own engine objects.
struct BatchWorker {
    ConvJob* job = nullptr;
    EngineObjects* engine = nullptr;
};

// The batch thread's body, on one worker. `startDelayMs` lets a window
// finish opening before the first line arrives; a console passes 0.
void RunBatch(ConvJob& job, EngineObjects& engine, const std::vector<CConversionTask>& tasks,
              unsigned startDelayMs = 500, const BatchPolicy& policy = {}, BatchOutcome* outcome = nullptr);

// The same on every worker of `workers`, each converting one file at a time
// on a thread of its own (one worker runs on the calling thread). Outputs are
// named in task order, so names match a run on one worker, and reports reach
// `job.reporter` in task order with each file's lines together.
void RunBatch(ConvJob& job, const std::vector<BatchWorker>& workers, const std::vector<CConversionTask>& tasks,
              unsigned startDelayMs, const BatchPolicy& policy, BatchOutcome* outcome);

// "D/song.mp3" with n = 2 gives "D/song (2).mp3"; a stem that would make the
// name too long for the file system is shortened until it fits.
std::string NumberedPath(const std::string& path, unsigned long long n);

// The output name: `path` if no directory entry has it, else the first free
// numbered name. The name is taken race-free, by creating the file empty and
// exclusively (so two runs into one folder never share a name); `fd` is that
// file opened for writing, or -1 when it could not be created (the encoder
// then says why).
std::string ReserveOutputPath(const std::string& path, int& fd);

// An output of `source` that makes converting it again needless: `path`, or
// one of its numbered names up to the first free one, whose modification time
// is not older than the source's. Empty when there is none.
std::string UpToDateOutput(const std::string& path, const std::string& source);

// What a batch would do with each task, without writing anything.
struct PlannedOutput {
    std::string source, destination;
    bool skip = false; // destination is the output that exists already
};
std::vector<PlannedOutput> PlanBatch(const std::vector<CConversionTask>& tasks, const BatchPolicy& policy);

// Wait limit for a stage thread after its file, in milliseconds.
constexpr unsigned kStageWaitMs = 10000;
