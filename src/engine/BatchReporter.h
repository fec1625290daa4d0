#pragma once
// What a batch tells whoever shows it (the progress window, the console).
// Called from worker threads; an implementation hands the calls over to its
// own thread as it sees fit. Every event carries what is shown, so a front
// end never reads the job's counters.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/Types.h"

// One progress report: the percentages, and the counters and clock readings
// the times and speeds are worked out from.
struct ProgressSnapshot {
    float filePercent = 0, batchPercent = 0;
    float fileSeconds = 0, batchSeconds = 0; // seconds of audio encoded
    uint32_t now = 0, fileStartTick = 0, batchStartTick = 0;
    bool final = false; // the last report of a file
};

// A file whose output is named and whose conversion starts.
struct FileStart {
    int number = 0; // from 1
    int count = 0;
    std::string source, destination;
};

// How one task of a batch ended.
enum class FileResult : uint8_t { Converted, Failed, Skipped, Stopped };

// A task that has ended: its output (the existing one for a skipped task;
// empty when none was named).
struct FileEnd {
    int number = 0; // from 1
    std::string source, destination;
    FileResult result = FileResult::Converted;
    bool verified = false; // read back in full and found complete
    double seconds = -1;   // the output's length when known
};

// "Converted", "Failed", "Skipped", "Stopped": a result as a file's status shows it.
const char* ResultText(FileResult result);

// Where one task stands, told as it changes.
struct TaskState {
    int number = 0; // from 1
    bool ended = false;
    FileResult result = FileResult::Converted; // once ended
    float percent = 0;  // while converting
    std::string reason; // a failed task's first error line
};

// Counts of a batch that has ended, however it ended.
struct BatchCounts {
    int converted = 0, failed = 0, skipped = 0;
    int notDone = 0;     // stopped, or never started because the batch stopped
    int notStarted = 0;  // of those, the ones never started
    int notReadable = 0; // list rows no task was made of
    bool stopped = false;
};

class BatchReporter {
public:
    virtual ~BatchReporter() = default;

    // The batch has started (after its start delay).
    virtual void BatchStarted() {}
    // Task `number` of `count` (from 1) is being prepared: its folder and name come next.
    virtual void TaskAnnounced(int number, int count) = 0;
    virtual void FileStarted(const FileStart& file) = 0;
    // A final report must be handled before the call returns, so the display
    // is complete before the batch goes on; others may be delivered later.
    virtual void Progress(const ProgressSnapshot& snapshot) = 0;
    virtual void Log(const std::string& text, LogStatus status) = 0;
    // The batch ran to its end.
    virtual void Finished() = 0;
    // Task `file.number` has ended, after its last line.
    virtual void FileFinished(const FileEnd&) {}
    // The batch's last report, also after a stop.
    virtual void BatchEnded(const BatchCounts&) {}
    // A task started, moved on or ended. Told at once from the thread that
    // converts it, not held back in task order as the reports above are
    // when files convert side by side: for a display of every file.
    virtual void TaskChanged(const TaskState&) {}
};

// Keeps the log lines it is told and nothing else: what a step said, to be
// said later or looked at.
class LogRecorder : public BatchReporter {
public:
    void TaskAnnounced(int, int) override {}
    void FileStarted(const FileStart&) override {}
    void Progress(const ProgressSnapshot&) override {}
    void Finished() override {}
    void Log(const std::string& text, LogStatus status) override { lines.emplace_back(text, status); }
    std::vector<std::pair<std::string, LogStatus>> lines;
};

// The last line of a batch that ran to its end: "Finished converting, all
// done ^_^", or, when a batch that kept going had files fail, how many.
std::string FinishedLine(int failedFiles);
