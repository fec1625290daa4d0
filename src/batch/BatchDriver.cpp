#include "batch/BatchDriver.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/Files.h"
#include "base/Strings.h"
#include "base/TimeText.h"
#include "batch/OutputFiles.h"
#include "batch/TaskOrder.h"
#include "engine/ConvJob.h"
#include "engine/EngineObjects.h"
#include "engine/Formats.h"
#include "engine/OutputCheck.h"
#include "engine/Pipeline.h"
#include "tags/TagWriter.h"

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

double SourceSeconds(const CConversionTask& t)
{
    if (t.m_sourceSamples == 0 || t.m_sourceRate <= 0 || t.m_sourceChannels <= 0)
        return -1.0;
    return double(t.m_sourceSamples) / (double(t.m_sourceRate) * t.m_sourceChannels);
}

// Whether `candidate` is an output of the task's source that makes
// converting it again needless: complete (its headers give the source's
// length; an unknown length leaves only the date) and not older than the
// source, which is never its own output. `incomplete`, when it is not, tells
// whether it is an incomplete output of this program.
bool IsUpToDate(const CConversionTask& task, const struct stat& src, const struct stat& out,
                const std::string& candidate, bool* incomplete = nullptr)
{
    const bool isSource = out.st_dev == src.st_dev && out.st_ino == src.st_ino;
    if (!S_ISREG(out.st_mode) || isSource)
        return false;
    const double expected = SourceSeconds(task);
    const OutputFormat* format = FindOutputFormat(task.m_outputFormat);
    const bool complete = expected < 0 || (format && LengthMatches(format->HeaderSeconds(candidate), expected));
    if (incomplete)
        *incomplete = !complete && EncodedByThisProgram(candidate);
    return complete && NotOlder(out, src);
}

// `path` and its numbered names up to the first free one: the first that is
// up to date for the task's source. A name this batch (or plan) handed to
// another source is that source's, and passed over; one handed to the same
// source counts as its output. `incomplete` gets the first incomplete output
// of ours.
std::string FindUpToDate(const CConversionTask& task, const NameSet* handedOut, std::string* incomplete)
{
    const std::string& path = task.m_outputPath;
    struct stat src {};
    if (::stat(task.m_sourcePath.c_str(), &src) != 0)
        return {};
    std::string candidate = path;
    for (unsigned long long n = 2;; candidate = NumberedPath(path, n++)) {
        if (handedOut && handedOut->Contains(candidate)) {
            if (handedOut->HeldByOther(candidate, task.m_sourcePath))
                continue;
            return candidate;
        }
        struct stat out {};
        if (::lstat(candidate.c_str(), &out) != 0)
            return {};
        bool ours = false;
        if (IsUpToDate(task, src, out, candidate, &ours))
            return candidate;
        if (ours && incomplete && incomplete->empty())
            *incomplete = candidate;
    }
}

std::function<void(const std::string&)>& BeforeVerifyHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

// A task made ready under the batch's lock, so that names are handed out in
// task order whatever the number of workers.
struct PreparedTask {
    std::string failedFolder; // the output folder could not be created
    std::string existing;     // skipped: the output that is up to date
    std::string wanted;       // the task's output path, before any number
    std::string output;       // the name the output is to take
    std::string replaces;     // an incomplete output of ours that it replaces (then == output)
    std::string temp;         // where it is written until it is complete
    int fd = -1;
    int tempError = 0;        // the temporary file could not be created
    int staleRemoved = 0;     // leftovers of killed runs removed from the folder
};

// A task whose output is encoded and waits for the rest: checking, naming
// and reporting it may happen on another worker.
struct EncodedFile {
    int index = 0;
    CConversionTask task; // m_outputPath: its temporary file
    PreparedTask p;
    std::shared_ptr<PipelineRun> run;
    uint64_t encoded = 0; // samples, all channels
    float seconds = 0;    // of audio encoded
    uint32_t start = 0;   // tick the task began
    // An album's output, its audio read back in full before it waits for its tags.
    std::optional<OutputCheck> audioChecked;
    // What its tags hold once written at the album's end, and whether they could not be.
    std::optional<TagCount> albumTags;
    bool albumTagsFailed = false;
    std::vector<std::pair<std::string, LogStatus>> tagLines; // said while they were written
};

// The tasks of one album while the batch runs: its gains are known, and its
// outputs' tags written, once the last of them has ended.
struct Album {
    int left = 0;                      // tasks not yet ended
    int leftOut = 0;                   // ended without a measurement (failed, skipped)
    bool stopped = false;              // one was stopped: the album cannot be complete
    std::vector<EncodedFile> waiting;  // encoded, in the order they ended
};

// An album normalised as one: its sources measured before the first of them
// converts.
struct AlbumLevel {
    // Its tasks by index: measured before any of them is taken.
    std::vector<std::pair<int, CConversionTask>> members;
    size_t ended = 0;         // members that have ended: the level goes with the last
    bool measuring = false;   // a worker measures it; the others wait
    bool measured = false;
    LoudnessValues values;
    // Each member's meter, until the member converts: its track gain without
    // measuring it again.
    std::map<int, std::shared_ptr<LoudnessMeter>> meters;
};

// A job for measuring beside a file's own work: silent, stopped with the batch.
struct QuietJob : ConvJob {
    explicit QuietJob(ConvJob& batchJob)
    {
        batch = &batchJob;
        m_running = true;
    }
};

// What the workers of one batch share.
struct BatchState {
    BatchState(ConvJob& j, TaskFeed& f, const BatchPolicy& p) : job(j), feed(f), policy(p), count(f.Count()) {}

    ConvJob& job;
    TaskFeed& feed;
    const BatchPolicy policy;
    std::mutex mutex;
    int next = 0;                    // the next task to take
    std::atomic<int> count;          // tasks of the batch: as known before it started, or as many as came
    int admitted = 0;                // tasks the feed has handed over
    bool feedEnded = false;
    bool admitting = false;          // a worker waits for the feed
    int albumBase = 0;               // albums numbered in the groups before
    std::deque<CConversionTask> waiting; // handed over, not yet taken: tasks next to admitted - 1
    std::vector<FileResult> results; // by task; Stopped until a task ends
    // Sources of tasks that ended so, by task (the first few of a library).
    std::map<int, std::string> failedNames, skippedNames, stoppedNames;
    NameSet claimed;                 // output names handed out in this batch
    std::set<std::string> cleaned;   // folders whose stale temporary files are gone
    // Engines no worker converts with at the moment: a worker holds one
    // while it converts and reads its output back without it, so the next
    // file starts while the last one is checked.
    std::vector<EngineObjects*> freeEngines;
    std::condition_variable engineFreed;
    // A failed file without keep-going stops the files still being encoded
    // (those whose workers hold an engine) and starts no more; one already
    // encoded is checked and named, as it would have been a moment earlier.
    bool failureStop = false;
    std::vector<ConvJob*> encoding;
    std::map<int, Album> albums; // by the tasks' m_album
    std::map<int, AlbumLevel> levels; // the same, for albums normalised as one
    std::condition_variable albumMeasured;
    std::string stopSource; // the failed task that stopped the batch
};

// A worker's hold on a converting engine while its file is encoded, given
// back once the file's stages have ended. Taken under the batch's lock.
class EngineLease {
public:
    EngineLease(BatchState& b, ConvJob& job) : m_b(b), m_job(job), m_engine(b.freeEngines.back())
    {
        b.freeEngines.pop_back();
        b.encoding.push_back(&job);
        job.m_running = true; // this worker's file; a failure beside it or a stop of the batch still stops it
    }
    ~EngineLease() { Release(); }
    EngineLease(const EngineLease&) = delete;
    EngineLease& operator=(const EngineLease&) = delete;

    EngineObjects& Get() const { return *m_engine; }
    void Release()
    {
        if (!m_engine)
            return;
        {
            std::lock_guard<std::mutex> lock(m_b.mutex);
            m_b.freeEngines.push_back(m_engine);
            m_b.encoding.erase(std::remove(m_b.encoding.begin(), m_b.encoding.end(), &m_job), m_b.encoding.end());
        }
        m_engine = nullptr;
        m_b.engineFreed.notify_one();
    }

private:
    BatchState& m_b;
    ConvJob& m_job;
    EngineObjects* m_engine;
};

// The first of `path` and its numbered names, from number `n` on (1: the
// name itself), that no entry has and `claimed` (the names a batch or a dry
// run has handed out) lacks; it is claimed then.
std::string FreeName(NameSet& claimed, const std::string& path, const std::string& source,
                     unsigned long long n = 1)
{
    for (;; ++n) {
        const std::string candidate = n <= 1 ? path : NumberedPath(path, n);
        if (!claimed.Contains(candidate) && !EntryExists(candidate)) {
            claimed.Insert(candidate, source);
            return candidate;
        }
    }
}

PreparedTask Prepare(BatchState& b, const CConversionTask& task)
{
    PreparedTask p;
    p.wanted = task.m_outputPath;
    std::string folder = FolderOf(task.m_outputPath);
    if (!folder.empty() && !PathExists(folder) && !CreateFolderRecursive(folder)) {
        folder.pop_back(); // the folder itself, without its "/"
        p.failedFolder = folder;
        return p;
    }
    if (b.cleaned.insert(folder).second)
        p.staleRemoved = RemoveStaleTempOutputs(folder);
    if (b.policy.skipExisting) {
        p.existing = FindUpToDate(task, &b.claimed, &p.replaces);
        if (!p.existing.empty()) {
            // Its output: no later source of the batch counts it as its own.
            b.claimed.Insert(p.existing, task.m_sourcePath);
            return p;
        }
        if (b.claimed.Contains(p.replaces))
            p.replaces.clear(); // another task of this batch writes there
    }
    // Never overwrite: a taken name gets a number.
    if (p.replaces.empty())
        p.output = FreeName(b.claimed, task.m_outputPath, task.m_sourcePath);
    else
        b.claimed.Insert(p.output = p.replaces, task.m_sourcePath);
    p.fd = CreateTempOutput(folder, p.temp);
    if (p.fd < 0)
        p.tempError = errno;
    return p;
}

// Gives the complete temporary file its output name: the one it replaces, or
// the claimed name, or, when another program took that meanwhile, the next
// free numbered one. "" with `err` when it cannot. Skipping complete outputs,
// a name taken meanwhile by an up-to-date output of the same source (another
// run converted it at the same time) is no reason for a second copy: "" with
// that output in `upToDate`.
std::string Publish(BatchState& b, const CConversionTask& task, const PreparedTask& p, int& err,
                    std::string* upToDate = nullptr)
{
    if (!p.replaces.empty()) {
        err = ::rename(p.temp.c_str(), p.replaces.c_str()) == 0 ? 0 : errno;
        return err ? std::string() : p.replaces;
    }
    for (std::string name = p.output;;) {
        err = MoveFileNoReplace(p.temp, name);
        if (err != EEXIST)
            return err ? std::string() : name;
        // The name this task was handed: whoever took it is another run.
        struct stat src {}, out {};
        if (upToDate && b.policy.skipExisting && ::stat(task.m_sourcePath.c_str(), &src) == 0 &&
            ::lstat(name.c_str(), &out) == 0 && IsUpToDate(task, src, out, name)) {
            *upToDate = name;
            return {};
        }
        std::lock_guard<std::mutex> lock(b.mutex);
        name = FreeName(b.claimed, p.wanted, task.m_sourcePath);
    }
}

int SyncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

// Why a written file is not complete ("" when it is): not on disk for good,
// or, given a `reader` to check it with, not reading back in full (`check`
// tells how it read), or, unchecked, headers that do not give the encoded
// length (a tag writer that met a full disk may have cut the file silently).
// A stop during the check is no reason.
std::string WhyIncomplete(const CConversionTask& task, ConvJob& job, const TagCount& tags, EngineObjects* reader,
                          OutputCheck& check, const std::optional<OutputCheck>& audioChecked = std::nullopt)
{
    if (const int err = SyncFile(task.m_outputPath))
        return StrFormat("Output file write error: %s", std::strerror(err));
    const uint64_t encoded = job.m_fileSamplesDone.load();
    // Read back before its tags were written: the tags are checked now, and
    // the headers below, which a tag writer that met a full disk may have cut.
    if (audioChecked) {
        check = *audioChecked;
        check.ok = CheckTags(task, tags, check);
        if (!check.ok)
            return StrFormat("Verification failed: %s.", check.problem.c_str());
        reader = nullptr;
    }
    if (reader) {
        if (BeforeVerifyHook())
            BeforeVerifyHook()(task.m_outputPath);
        check = VerifyOutput(task, encoded, tags, job, *reader);
        return check.ok || check.stopped ? std::string() : StrFormat("Verification failed: %s.", check.problem.c_str());
    }
    const double seconds = double(encoded) / std::max(1.0, task.OutputSamplesPerSecond());
    const OutputFormat* format = FindOutputFormat(task.m_outputFormat);
    const double header = format ? format->HeaderSeconds(task.m_outputPath) : -1.0;
    if (LengthMatches(header, seconds)) {
        if (audioChecked)
            check.ok = true;
        return {};
    }
    return header < 0 ? std::string("Output file write error: the finished file does not open")
                      : StrFormat("Output file write error: the finished file holds %s of %s",
                                  FormatHmsCs(header).c_str(), FormatHmsCs(seconds).c_str());
}

struct Normalization {
    double gainDb = 0;
    std::shared_ptr<LoudnessMeter> measured; // the source's, for its track gain
    std::optional<LoudnessValues> album;
};

// A lossy encoder may put peaks above those it was given. When the output's
// own true peak, read back, passes the ceiling, the gain is lowered by the
// overshoot and the temporary file emptied for the next attempt (true; at
// most two more). Lossless outputs keep what they were given.
bool LowerAfterOvershoot(BatchState& b, ConvJob& job, EngineObjects& engine, const CConversionTask& task, int attempt,
                         Normalization& n, PreparedTask& p)
{
    const OutputFormat* out = FindOutputFormat(task.m_outputFormat);
    if (!out || out->Lossless())
        return false;
    QuietJob quiet(b.job);
    const std::shared_ptr<LoudnessMeter> read = MeasureLoudness(ReadBackTask(task), quiet, engine);
    const double peak = read ? read->Result().peak : 0.0;
    if (peak <= 0)
        return false; // checking the file afterwards says what is wrong with it
    const double peakDb = 20.0 * std::log10(peak);
    const double over = peakDb - LoudnessValues::kPeakCeiling;
    if (over <= 0)
        return false;
    if (attempt >= 3) {
        job.PostLog(StrFormat("The encoder keeps the true peak at %.2f dBTP.", peakDb), LogStatus::Warning);
        return false;
    }
    p.fd = ::open(task.m_outputPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (p.fd < 0)
        return false;
    const double lower = over + 0.1;
    job.PostLog(StrFormat("The encoder put the true peak at %.2f dBTP: encoding again %.2f dB lower.", peakDb, lower));
    n.gainDb -= lower;
    // The first encoding no longer counts.
    job.Batch().m_batchSamplesDone.fetch_sub(std::min(job.m_fileSamplesDone.load(), job.Batch().m_batchSamplesDone.load()));
    job.m_fileSamplesDone = 0;
    job.m_fileSeconds = 0;
    return true;
}

// The album's loudness over every source of it, measured by the first of its
// files to convert while the others wait, and the meter of the task's own
// source (null when it did not decode). False when the batch stopped.
bool MeasureAlbum(BatchState& b, ConvJob& job, EngineObjects& engine, int index, int albumId,
                  LoudnessValues& values, std::shared_ptr<LoudnessMeter>& own)
{
    AlbumLevel* level = nullptr;
    const auto take = [&] {
        values = level->values;
        if (const auto it = level->meters.find(index); it != level->meters.end()) {
            own = std::move(it->second);
            level->meters.erase(it);
        }
    };
    {
        std::unique_lock<std::mutex> lock(b.mutex);
        level = &b.levels[albumId];
        // A stop only clears a flag: look at it now and then.
        while (level->measuring && !level->measured && b.job.m_running)
            b.albumMeasured.wait_for(lock, std::chrono::milliseconds(50));
        if (level->measured) {
            take();
            return true;
        }
        if (!b.job.m_running)
            return false;
        level->measuring = true;
    }
    job.PostLog(StrFormat("Measuring the loudness of its album: %s.",
                          CountedText(int(level->members.size()), "file", "files").c_str()));
    // Sources that do not decode are left out here; their own conversion says why.
    std::map<int, std::shared_ptr<LoudnessMeter>> meters;
    std::vector<const LoudnessMeter*> measured;
    for (const auto& [member, task] : level->members) {
        QuietJob quiet(b.job);
        if (std::shared_ptr<LoudnessMeter> meter = MeasureLoudness(task, quiet, engine)) {
            measured.push_back(meter.get());
            // Kept only for a member whose tags need its track gain.
            if (task.m_loudness != LoudnessTags::Off)
                meters.emplace(member, std::move(meter));
        }
    }
    const LoudnessValues album = LoudnessMeter::Album(measured);
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        level->values = album;
        level->meters = std::move(meters);
        level->measured = true;
        level->measuring = false;
        take();
    }
    b.albumMeasured.notify_all();
    return b.job.m_running;
}

// How much the task's samples are scaled, from its source's or its album's
// loudness measured first. Nothing when the file fails or the batch stopped.
std::optional<Normalization> NormalizeFor(BatchState& b, ConvJob& job, EngineObjects& engine, int index,
                                         const CConversionTask& task)
{
    Normalization n;
    LoudnessValues values;
    const bool album = task.m_normalize == LoudnessTags::Album && task.m_album >= 0;
    if (album) {
        if (!MeasureAlbum(b, job, engine, index, task.m_album, values, n.measured))
            return std::nullopt;
        n.album = values;
    } else {
        n.measured = MeasureLoudness(task, job, engine);
        if (!n.measured)
            return std::nullopt;
        values = n.measured->Result();
    }
    if (!values.measured) {
        job.PostLog("Not normalised: no loudness measured (silence, or less than 0.4 s of audio).",
                    LogStatus::Warning);
        return n;
    }
    n.gainDb = values.NormalizingGain();
    const bool held = n.gainDb < values.Gain() - 0.005;
    job.PostLog(StrFormat("Normalised by %s to the %s level%s.", GainText(n.gainDb).c_str(), album ? "album" : "track",
                          held ? ", held so that the true peak stays at -1 dBTP" : ""));
    return n;
}

// A task that has ended: the batch's credit for one it passed over, and
// the report.
FileResult EndTask(BatchState& b, ConvJob& job, const CConversionTask& task, int index, FileResult result,
                   const std::string& destination, bool verified = false, double outputSeconds = -1)
{
    // A task that the batch passes over counts as done, so the batch's
    // percentage still reaches its end.
    const bool passed = result == FileResult::Skipped || (result == FileResult::Failed && !b.policy.stopOnFailure);
    const uint64_t done = job.m_fileSamplesDone;
    if (passed && task.m_expectedSamples > done)
        job.Batch().m_batchSamplesDone.fetch_add(task.m_expectedSamples - done);
    if (job.reporter)
        job.reporter->FileFinished({index + 1, task.m_sourcePath, destination, result, verified, outputSeconds});
    if (BatchReporter* out = job.Batch().reporter) {
        TaskState state;
        state.number = index + 1;
        state.ended = true;
        state.result = result;
        state.percent = result == FileResult::Converted ? 100.0f : 0.0f;
        if (result == FileResult::Failed)
            state.reason = job.FirstError();
        out->TaskChanged(state);
    }
    return result;
}

// Encodes the task's output into its temporary file. Returns the result of
// a task that has ended already (skipped, failed, stopped), or nothing when
// `encoded` holds an output to complete.
std::optional<FileResult> EncodeTask(BatchState& b, ConvJob& job, EngineLease& lease, int index, PreparedTask& p,
                                     CConversionTask task, EncodedFile& encoded)
{
    BatchReporter* out = job.reporter;
    const int count = b.count;
    const int number = index + 1;

    job.PostLog(kSeparator);
    job.m_fileSamplesDone = 0;
    const uint32_t taskStart = TickCount();
    if (out)
        out->TaskAnnounced(number, count);
    if (p.staleRemoved > 0)
        job.PostLog(StrFormat("Removed %s left by a conversion that was killed.",
                              CountedText(p.staleRemoved, "temporary file", "temporary files").c_str()),
                    LogStatus::Warning);
    if (!p.failedFolder.empty()) {
        job.PostError(StrFormat("Fail to create folder %s !", p.failedFolder.c_str()));
        return EndTask(b, job, task, index, FileResult::Failed, {});
    }
    if (!p.existing.empty()) {
        job.PostLog(
            StrFormat("Skipped %s: %s exists and is not older.", task.m_sourcePath.c_str(), p.existing.c_str()));
        return EndTask(b, job, task, index, FileResult::Skipped, p.existing);
    }
    const std::string& finalPath = p.output;
    task.m_outputPath = p.temp; // written there until complete

    if (out)
        out->FileStarted({number, count, task.m_sourcePath, finalPath});
    job.PostLog("Start a new converting task.");
    job.PostLog(StrFormat("Source:  %s.", task.m_sourcePath.c_str()));
    job.PostLog(StrFormat("Destination: %s.", finalPath.c_str()));
    if (!p.replaces.empty())
        job.PostLog(StrFormat("%s is an incomplete earlier output: it is replaced once the new one is complete.",
                              p.replaces.c_str()));
    if (p.fd < 0) {
        job.PostError(StrFormat("Error creating file %s: %s", finalPath.c_str(), std::strerror(p.tempError)));
        job.PostError("Converting status: ERROR.");
        return EndTask(b, job, task, index, FileResult::Failed, {});
    }

    job.StartFile();
    EngineObjects& engine = lease.Get();
    std::optional<Normalization> normalization;
    if (task.m_normalize != LoudnessTags::Off) {
        normalization = NormalizeFor(b, job, engine, index, task);
        if (!normalization) {
            job.m_failed = job.m_failed || b.job.m_running;
            job.m_running = false;
            job.PostError("Converting status: ERROR.");
            return EndTask(b, job, task, index, job.m_failed ? FileResult::Failed : FileResult::Stopped, {});
        }
    }
    std::shared_ptr<PipelineRun> run;
    for (int attempt = 1;; ++attempt) {
        engine.DecodedRing.Reset();
        engine.EncoderRing.Reset();
        run = PipelineRun::Create(task, job, engine, p.fd);
        p.fd = -1;
        if (normalization)
            run->Normalize(normalization->gainDb, normalization->measured, normalization->album);
        if (!run->Convert())
            job.m_running = false;
        if (task.m_needsResample)
            WaitStage(job.m_resamplerThread);
        WaitStage(job.m_encoderThread);
        if (!normalization || !job.Running() || !LowerAfterOvershoot(b, job, engine, task, attempt, *normalization, p))
            break;
    }
    lease.Release();

    encoded.index = index;
    encoded.task = std::move(task);
    encoded.p = p;
    encoded.run = run;
    encoded.encoded = job.m_fileSamplesDone;
    encoded.seconds = job.m_fileSeconds;
    encoded.start = taskStart;
    return std::nullopt;
}

// Checks the encoded output, gives it its name and reports the task's end;
// a failed or stopped one is removed (or, stopped in the progress window,
// kept). An album's file comes with its tags written at the album's end.
FileResult CompleteTask(BatchState& b, ConvJob& job, EngineObjects* reader, EncodedFile& f)
{
    const CConversionTask& task = f.task;
    const PreparedTask& p = f.p;
    const std::string& finalPath = p.output;
    PipelineRun& run = *f.run;
    bool verified = false;
    double outputSeconds = -1;

    auto fail = [&](const std::string& why) {
        job.m_failed = true;
        job.m_running = false;
        if (!why.empty())
            job.PostError(why);
    };
    const bool albumFile = f.albumTags.has_value();
    const TagCount written = albumFile ? *f.albumTags : run.TagsWritten();
    if (f.albumTagsFailed)
        fail({});
    // Complete: on disk for good, read back, then under its name.
    if (job.Running()) {
        OutputCheck check;
        const std::string why = WhyIncomplete(task, job, written, reader, check, f.audioChecked);
        if (!why.empty()) {
            fail(why);
        } else if (check.ok) {
            verified = true;
            outputSeconds = check.seconds;
            job.PostLog(VerifiedLine(check));
        }
    }
    std::string published;
    if (job.Running()) {
        int err = 0;
        std::string upToDate;
        published = Publish(b, task, p, err, &upToDate);
        if (!upToDate.empty()) {
            ::unlink(task.m_outputPath.c_str()); // its worker forgets the temporary name
            job.PostLog(StrFormat("Skipped %s: %s was written meanwhile by another run and is not older.",
                                  task.m_sourcePath.c_str(), upToDate.c_str()));
            return EndTask(b, job, f.task, f.index, FileResult::Skipped, upToDate);
        }
        if (published.empty())
            fail(StrFormat("Cannot give the output its name %s: %s", finalPath.c_str(), std::strerror(err)));
        else if (published != finalPath)
            job.PostLog(StrFormat("%s was taken meanwhile; the output is %s.", finalPath.c_str(), published.c_str()),
                        LogStatus::Warning);
    }

    const bool failed = job.m_failed;
    if (job.Running()) {
        const float secs = SecondsSince(f.start);
        job.PostLog(StrFormat("Time elapsed %.2f secs, speed %.2fx.", double(secs), double(Speed(f.seconds, secs))));
        job.PostLog("Converting status: OK.");
        return EndTask(b, job, f.task, f.index, FileResult::Converted, published, verified, outputSeconds);
    }

    // Stopped by the user: the progress window keeps what was written, closed
    // and playable, under the output's name; otherwise nothing of it stays.
    // A file stopped before any audio reached it is no partial file to keep;
    // nor is an album's file, whose gains were never written.
    if (!failed && b.policy.keepPartialOnStop && run.OutputCreated() && f.encoded > 0 && !albumFile) {
        // Known as this program's, a later run that skips complete outputs converts it again.
        if (const OutputFormat* format = FindOutputFormat(task.m_outputFormat))
            format->MarkAsOurs(task.m_outputPath);
        int err = 0;
        const std::string kept = Publish(b, task, p, err);
        if (!kept.empty()) {
            const double total = task.OutputSamplesPerSecond() > 0
                                     ? double(task.m_expectedSamples) / task.OutputSamplesPerSecond()
                                     : 0.0;
            job.PostLog(StrFormat("Stopped: kept the partial output %s (%s of %s).", kept.c_str(),
                                  FormatHms((long long)f.seconds).c_str(), FormatHms((long long)total).c_str()),
                        LogStatus::Warning);
            job.PostError("Converting status: ERROR.");
            return EndTask(b, job, f.task, f.index, FileResult::Stopped, kept);
        }
    }
    if (run.OutputCreated() && ::unlink(task.m_outputPath.c_str()) == 0)
        job.PostLog(StrFormat("Removed the unfinished output %s.", finalPath.c_str()), LogStatus::Warning);
    job.PostError("Converting status: ERROR.");
    return EndTask(b, job, f.task, f.index, failed ? FileResult::Failed : FileResult::Stopped, {});
}

// An album's output is read back as soon as it is encoded, beside the other
// conversions, rather than all at the album's end; only its tags wait.
// False when it failed (the job says so).
bool CheckAudioNow(ConvJob& job, EngineObjects* reader, EncodedFile& f)
{
    if (!reader)
        return true;
    if (BeforeVerifyHook())
        BeforeVerifyHook()(f.task.m_outputPath);
    const OutputCheck check = VerifyOutput(f.task, f.encoded, {}, job, *reader, false);
    if (check.ok) {
        f.audioChecked = check;
        return true;
    }
    if (!check.stopped) {
        job.m_failed = true;
        job.PostError(StrFormat("Verification failed: %s.", check.problem.c_str()));
    }
    job.m_running = false;
    return false;
}

// A task's result in the batch; without keep-going a failed file stops the
// batch and the files being encoded beside it.
void Record(BatchState& b, int index, FileResult result, const std::string& source)
{
    std::lock_guard<std::mutex> lock(b.mutex);
    b.results[size_t(index)] = result;
    // The first few of each, in task order, whatever order they end in.
    const auto name = [&](std::map<int, std::string>& names, size_t keep) {
        names.emplace(index, source);
        if (names.size() > keep)
            names.erase(std::prev(names.end()));
    };
    if (result == FileResult::Failed)
        name(b.failedNames, BatchOutcome::kNamedFailed);
    else if (result == FileResult::Skipped)
        name(b.skippedNames, BatchOutcome::kNamedSkipped);
    else if (result == FileResult::Stopped)
        b.stoppedNames.emplace(index, source);
    if (result == FileResult::Failed && b.policy.stopOnFailure) {
        if (!b.failureStop)
            b.stopSource = source;
        b.failureStop = true;
        for (ConvJob* other : b.encoding)
            other->m_running = false;
    }
}

// Album outputs that will never have their album's gains: the album had a
// file stopped, or the batch ended before its last file.
void DropAlbum(BatchState& b, ConvJob& job, std::vector<EncodedFile>& waiting)
{
    for (EncodedFile& f : waiting) {
        if (::unlink(f.task.m_outputPath.c_str()) == 0)
            job.PostLog(StrFormat("Removed the unfinished output %s: its album was not converted to the end.",
                                  f.p.output.c_str()),
                        LogStatus::Warning);
        ForgetTempOutput(f.p.temp);
        EndTask(b, job, f.task, f.index, FileResult::Stopped, {});
        Record(b, f.index, FileResult::Stopped, f.task.m_sourcePath);
    }
    waiting.clear();
}

// The album's last file has ended: its gains over the files measured, then
// each waiting output tagged, checked and named, in task order, by this
// worker (reporting under its current task).
void FinishAlbum(BatchState& b, ConvJob& job, EngineObjects* reader, Album& album)
{
    std::sort(album.waiting.begin(), album.waiting.end(),
              [](const EncodedFile& x, const EncodedFile& y) { return x.index < y.index; });
    if (album.stopped || !b.job.m_running) {
        DropAlbum(b, job, album.waiting);
        return;
    }
    std::vector<const LoudnessMeter*> meters;
    for (const EncodedFile& f : album.waiting)
        if (const LoudnessMeter* meter = f.run->Meter())
            meters.push_back(meter);
    const LoudnessValues albumValues = LoudnessMeter::Album(meters);
    const CConversionTask& first = album.waiting.front().task;
    const std::string name = first.m_tags.album.empty() ? FolderOf(first.m_sourcePath) : first.m_tags.album;
    job.PostLog(kSeparator);
    if (albumValues.measured)
        job.PostLog(StrFormat("Album %s: %.2f LUFS, album gain %s, peak %s, over %s.", name.c_str(), albumValues.lufs,
                              GainText(albumValues.Gain()).c_str(), PeakText(albumValues.peak).c_str(),
                              CountedText(int(meters.size()), "file", "files").c_str()));
    else
        job.PostLog(StrFormat("Album %s: no loudness measured; no album gain written.", name.c_str()),
                    LogStatus::Warning);
    if (album.leftOut > 0)
        job.PostLog(StrFormat("The album gain of %s covers %d of its %d files: the others failed or were skipped.",
                              name.c_str(), int(meters.size()), int(meters.size()) + album.leftOut),
                    LogStatus::Warning);
    // Every file's tags first, each file flushed to disk on a thread of its
    // own meanwhile: the disk takes the flushes together rather than one
    // after the other.
    std::vector<std::thread> flushes;
    BatchReporter* const reporter = job.reporter;
    for (EncodedFile& f : album.waiting) {
        // The lines said meanwhile are said in order afterwards.
        LogRecorder lines;
        job.reporter = &lines;
        job.m_running = b.job.m_running.load();
        // A normalised output's gains describe it as scaled.
        const LoudnessMeter* meter = f.run->Meter();
        const LoudnessValues track = meter ? meter->Result().Shifted(f.run->AppliedGain()) : LoudnessValues{};
        const LoudnessValues albumShifted = albumValues.Shifted(f.run->AppliedGain());
        TagCount written;
        f.albumTagsFailed =
            !WriteOutputTags(f.task, job, f.seconds, meter ? &track : nullptr, meter ? &albumShifted : nullptr, written);
        f.albumTags = written;
        f.tagLines = std::move(lines.lines);
        job.reporter = reporter;
        if (!f.albumTagsFailed)
            flushes.emplace_back([path = f.task.m_outputPath] { (void)SyncFile(path); });
        // A big album does not start hundreds of threads.
        if (flushes.size() >= 16) {
            for (std::thread& t : flushes)
                t.join();
            flushes.clear();
        }
    }
    for (std::thread& t : flushes)
        t.join();
    for (EncodedFile& f : album.waiting) {
        // Each output is completed as its own file on this worker.
        job.m_running = b.job.m_running.load();
        job.m_failed = false;
        job.m_fileSamplesDone = f.encoded;
        job.m_fileSeconds = f.seconds;
        job.PostLog(StrFormat("Tags of %s:", f.p.output.c_str()));
        for (const auto& [text, status] : f.tagLines)
            job.PostLog(text, status);
        const FileResult result = CompleteTask(b, job, reader, f);
        ForgetTempOutput(f.p.temp);
        Record(b, f.index, result, f.task.m_sourcePath);
    }
    album.waiting.clear();
}

// An album task has ended (`encoded` holds its output when it waits for the
// album's end); when it was the album's last, the album is finished here.
void AlbumTaskEnded(BatchState& b, ConvJob& job, EngineObjects* reader, int albumId,
                    std::optional<FileResult> result, EncodedFile* encoded)
{
    Album finished;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        Album& album = b.albums[albumId];
        if (encoded)
            album.waiting.push_back(std::move(*encoded));
        else if (result == FileResult::Stopped)
            album.stopped = true;
        else
            ++album.leftOut;
        if (--album.left > 0)
            return;
        finished = std::move(album);
        b.albums.erase(albumId);
    }
    FinishAlbum(b, job, reader, finished);
}

// Hands the feed's next group over (the batch's lock held by `lock`, let go
// while the feed finds it, so the other workers go on meanwhile).
void Admit(BatchState& b, std::unique_lock<std::mutex>& lock)
{
    b.admitting = true;
    lock.unlock();
    std::vector<CConversionTask> group = b.feed.Next();
    lock.lock();
    b.admitting = false;
    if (group.empty())
        b.feedEnded = true;
    int albums = 0;
    for (CConversionTask& t : group) {
        const int index = b.admitted++;
        if (t.m_album >= 0) {
            albums = std::max(albums, t.m_album + 1);
            t.m_album += b.albumBase;
        }
        if (t.TagsWaitForAlbum())
            ++b.albums[t.m_album].left;
        if (t.m_normalize == LoudnessTags::Album && t.m_album >= 0) {
            b.levels[t.m_album].members.emplace_back(index, t);
        }
        b.results.push_back(FileResult::Stopped);
        b.waiting.push_back(std::move(t));
    }
    b.albumBase += albums;
    if (b.feedEnded || b.admitted > b.count)
        b.count = b.admitted;
    b.engineFreed.notify_all();
}

// A task normalised with its album has ended; the album's level goes with its last.
void LevelTaskEnded(BatchState& b, int albumId)
{
    std::lock_guard<std::mutex> lock(b.mutex);
    const auto it = b.levels.find(albumId);
    if (it != b.levels.end() && ++it->second.ended >= it->second.members.size())
        b.levels.erase(it);
}

void WorkerLoop(BatchState& b, ConvJob& job, TaskOrder::Port* port)
{
    // Decoders for reading this worker's outputs back, made once: the
    // converting engine is another file's by the time its output is checked.
    const std::unique_ptr<EngineObjects> reader = b.policy.verify ? std::make_unique<EngineObjects>() : nullptr;
    for (;;) {
        int index = 0;
        PreparedTask p;
        std::optional<EngineLease> lease;
        CConversionTask task;
        {
            // Tasks are taken in order by whoever gets an engine first.
            std::unique_lock<std::mutex> lock(b.mutex);
            for (;;) {
                if (!b.job.m_running || b.failureStop)
                    return;
                if (b.next >= b.admitted) {
                    if (b.feedEnded)
                        return;
                    if (!b.admitting) {
                        Admit(b, lock);
                        continue;
                    }
                } else if (!b.freeEngines.empty()) {
                    break;
                }
                // A stop only clears a flag: look at it now and then.
                b.engineFreed.wait_for(lock, std::chrono::milliseconds(50));
            }
            lease.emplace(b, job);
            index = b.next++;
            task = std::move(b.waiting.front());
            b.waiting.pop_front();
            b.job.m_taskIndex = index;
            job.ForgetErrors();
            p = Prepare(b, task);
        }
        if (port)
            port->Begin(index);
        job.m_taskNumber = index + 1;
        if (b.job.reporter) {
            TaskState state;
            state.number = index + 1;
            b.job.reporter->TaskChanged(state);
        }
        const std::string source = task.m_sourcePath;
        const bool albumTags = task.TagsWaitForAlbum();
        const int album = task.m_album;
        const bool albumLevel = task.m_normalize == LoudnessTags::Album && album >= 0;
        EncodedFile encoded;
        std::optional<FileResult> result = EncodeTask(b, job, *lease, index, p, std::move(task), encoded);
        // Known before the engine is free, so no next file starts after it.
        if (result == FileResult::Failed)
            Record(b, index, *result, source);
        lease.reset();
        bool waits = !result && albumTags && job.Running();
        if (waits)
            waits = CheckAudioNow(job, reader.get(), encoded);
        if (waits)
            job.PostLog("Encoded: its tags follow when the last file of its album is done.");
        else if (!result)
            result = CompleteTask(b, job, reader.get(), encoded);
        if (p.fd >= 0) {
            ::close(p.fd);
            ::unlink(p.temp.c_str());
        }
        if (!waits) {
            ForgetTempOutput(p.temp); // published, kept under its name or removed by now
            Record(b, index, *result, source);
        }
        if (albumTags)
            AlbumTaskEnded(b, job, reader.get(), album, result, waits ? &encoded : nullptr);
        if (albumLevel)
            LevelTaskEnded(b, album);
        job.m_taskNumber = 0;
        if (port)
            port->End();
    }
}

// The batch's last lines when it ended by itself (ran to its end, or a
// failed file stopped it): the counts, and the files that did not convert.
// A batch of one file gives no counts, unless it was passed over.
// `totalLine`: the total time was just logged under a separator.
void ReportSummary(const BatchState& b, const BatchOutcome& outcome, bool totalLine)
{
    const BatchCounts& c = outcome.counts;
    if (!b.stopSource.empty()) {
        b.job.PostLog(kSeparator);
        b.job.PostError(StrFormat("Stopped at the first failed file: %s.", NameOf(b.stopSource).c_str()));
    } else if (!b.job.m_running) {
        return; // stopped by the user
    }
    if (b.count <= 1 && outcome.notReadable.empty() && (c.converted == 1 || c.failed == 1 || c.notDone == 1))
        return;
    if (b.stopSource.empty() && !totalLine)
        b.job.PostLog(kSeparator);
    const bool bad = c.failed || c.notReadable || c.notDone;
    b.job.PostLog("Summary: " + CountsText(c) + ".", bad ? LogStatus::Warning : LogStatus::Info);
    // A library would name thousands: the first few say which and where.
    const auto more = [&](size_t named, int all, const char* what, LogStatus status) {
        if (all > int(named))
            b.job.PostLog(StrFormat("... and %d more %s.", all - int(named), what), status);
    };
    for (const std::string& path : outcome.failed)
        b.job.PostError(StrFormat("Failed: %s", path.c_str()));
    more(outcome.failed.size(), c.failed, "failed", LogStatus::Error);
    for (const std::string& path : outcome.notReadable)
        b.job.PostError(StrFormat("Not readable: %s", path.c_str()));
    for (const std::string& path : outcome.stopped)
        b.job.PostLog(StrFormat("Stopped: %s", path.c_str()), LogStatus::Warning);
    for (const std::string& path : outcome.notStarted)
        b.job.PostLog(StrFormat("Not started: %s", path.c_str()), LogStatus::Warning);
    more(outcome.notStarted.size(), c.notStarted, "not started", LogStatus::Warning);
    for (const std::string& path : outcome.skipped)
        b.job.PostLog(StrFormat("Skipped: %s", path.c_str()));
    more(outcome.skipped.size(), c.skipped, "skipped", LogStatus::Info);
    if (c.converted == 0 && c.failed == 0 && c.notDone == 0 && c.skipped > 0)
        b.job.PostLog("Nothing converted: every output exists and is not older than its source.");
}

} // namespace

std::string CountsText(const BatchCounts& c)
{
    std::string counts = StrFormat("%d converted, %d failed, %d skipped", c.converted, c.failed, c.skipped);
    if (c.notReadable)
        counts += StrFormat(", %d not readable", c.notReadable);
    if (c.notDone > c.notStarted)
        counts += StrFormat(", %d stopped", c.notDone - c.notStarted);
    if (c.notStarted)
        counts += StrFormat(", %d not started", c.notStarted);
    return counts;
}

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

std::string UpToDateOutput(const CConversionTask& task, std::string* incomplete)
{
    return FindUpToDate(task, nullptr, incomplete);
}

void SetBeforeVerifyHook(std::function<void(const std::string&)> hook) { BeforeVerifyHook() = std::move(hook); }

PlannedOutput BatchPlanner::Plan(const CConversionTask& t)
{
    PlannedOutput p{t.m_sourcePath, {}, false};
    std::string replaces;
    if (m_policy.skipExisting) {
        p.destination = FindUpToDate(t, &m_planned, &replaces);
        p.skip = !p.destination.empty();
    }
    // Named as the batch would name it.
    if (p.skip)
        m_planned.Insert(p.destination, t.m_sourcePath);
    else if (!replaces.empty() && m_planned.Insert(replaces, t.m_sourcePath))
        p.destination = replaces;
    else
        p.destination = FreeName(m_planned, t.m_outputPath, t.m_sourcePath);
    return p;
}

std::vector<PlannedOutput> PlanBatch(const std::vector<CConversionTask>& tasks, const BatchPolicy& policy)
{
    BatchPlanner planner(policy);
    std::vector<PlannedOutput> plan;
    for (const CConversionTask& t : tasks)
        plan.push_back(planner.Plan(t));
    return plan;
}

ListFeed::ListFeed(std::vector<CConversionTask> tasks, uint64_t samples)
    : m_tasks(std::move(tasks)), m_count(int(m_tasks.size())), m_samples(samples)
{
}

std::vector<CConversionTask> ListFeed::Next() { return std::exchange(m_tasks, {}); }

void RunBatch(ConvJob& job, EngineObjects& engine, const std::vector<CConversionTask>& tasks, unsigned startDelayMs,
              const BatchPolicy& policy, BatchOutcome* outcome, const std::vector<std::string>& notReadable)
{
    ConvJob worker;
    RunBatch(job, {{&worker, &engine}}, tasks, startDelayMs, policy, outcome, notReadable);
}

void RunBatch(ConvJob& job, const std::vector<BatchWorker>& workers, const std::vector<CConversionTask>& tasks,
              unsigned startDelayMs, const BatchPolicy& policy, BatchOutcome* outcome,
              const std::vector<std::string>& notReadable)
{
    ListFeed feed(tasks, 0);
    RunBatch(job, workers, feed, startDelayMs, policy, outcome, notReadable);
}

void RunBatch(ConvJob& job, const std::vector<BatchWorker>& workers, TaskFeed& feed, unsigned startDelayMs,
              const BatchPolicy& policy, BatchOutcome* outcome, const std::vector<std::string>& notReadable)
{
    BatchReporter* out = job.reporter;
    std::this_thread::sleep_for(std::chrono::milliseconds(startDelayMs));
    if (out)
        out->BatchStarted();
    job.m_batchStartTick = TickCount();
    job.m_taskIndex = 0;

    BatchState b(job, feed, policy);
    // A worker without an engine of its own only helps by reading outputs
    // back beside the conversions; no more workers than tasks.
    std::vector<BatchWorker> lanes;
    for (const BatchWorker& worker : workers) {
        if (int(lanes.size()) >= std::max(1, b.count.load()) || (!worker.engine && !policy.verify))
            continue;
        lanes.push_back(worker);
        if (worker.engine)
            b.freeEngines.push_back(worker.engine);
    }
    if (lanes.size() == 1) {
        // One worker reports straight through, as the progress window wants.
        ConvJob& w = *lanes[0].job;
        w.batch = &job;
        w.reporter = out;
        WorkerLoop(b, w, nullptr);
    } else if (!lanes.empty()) {
        TaskOrder order(out);
        std::vector<std::unique_ptr<TaskOrder::Port>> ports;
        for (const BatchWorker& worker : lanes) {
            ports.push_back(std::make_unique<TaskOrder::Port>(order));
            worker.job->batch = &job;
            worker.job->reporter = ports.back().get();
        }
        for (size_t i = 0; i < lanes.size(); ++i) {
            ConvJob* w = lanes[i].job;
            TaskOrder::Port* port = ports[i].get();
            w->m_batchThread.Start([&b, w, port] { WorkerLoop(b, *w, port); });
        }
        for (const BatchWorker& worker : lanes)
            if (StageThreadPtr t = worker.job->m_batchThread.Get())
                t->Join();
    }
    job.m_taskIndex = b.next;
    if (b.failureStop)
        job.m_running = false;
    // Albums the batch stopped before their last file.
    for (auto& [id, album] : b.albums)
        DropAlbum(b, job, album.waiting);

    BatchOutcome result;
    for (int i = 0; i < b.admitted; ++i) {
        switch (b.results[size_t(i)]) {
        case FileResult::Converted:
            ++result.counts.converted;
            break;
        case FileResult::Failed:
            ++result.counts.failed;
            break;
        case FileResult::Skipped:
            ++result.counts.skipped;
            break;
        case FileResult::Stopped:
            ++result.counts.notDone;
            // Tasks are taken in order: those below the next one have started.
            if (i < b.next) {
                if (const auto it = b.stoppedNames.find(i); it != b.stoppedNames.end())
                    result.stopped.push_back(it->second);
            } else {
                ++result.counts.notStarted;
            }
            break;
        }
    }
    // Tasks the feed never handed over: the batch stopped first.
    const int beyond = b.count - b.admitted;
    if (beyond > 0) {
        result.counts.notDone += beyond;
        result.counts.notStarted += beyond;
    }
    for (const auto& [index, source] : b.failedNames)
        result.failed.push_back(source);
    for (const auto& [index, source] : b.skippedNames)
        result.skipped.push_back(source);
    for (size_t i = 0; i < b.waiting.size() && i < BatchOutcome::kNamedNotStarted; ++i)
        result.notStarted.push_back(b.waiting[i].m_sourcePath);
    // The files the feed has ready say where the batch stopped, when it
    // stopped before they were handed over.
    while (!b.feedEnded && result.notStarted.size() < BatchOutcome::kNamedNotStarted &&
           result.notStarted.size() < size_t(result.counts.notStarted)) {
        const std::vector<CConversionTask> group = b.feed.Next();
        if (group.empty())
            break;
        for (size_t i = 0; i < group.size() && result.notStarted.size() < BatchOutcome::kNamedNotStarted; ++i)
            result.notStarted.push_back(group[i].m_sourcePath);
    }
    result.counts.stopped = !job.m_running;
    result.notReadable = notReadable;
    result.counts.notReadable = int(notReadable.size());

    // Files passed over count as done, but their credit may land after the
    // last file's final report (another worker's, or one held for its turn):
    // one more report shows where the batch really ended.
    if (job.m_running && (result.counts.failed > 0 || result.counts.skipped > 0)) {
        // No file of its own: its file figures are the batch's, not a clock
        // that never started.
        job.m_fileStartTick = job.m_batchStartTick.load();
        job.m_fileSeconds = job.m_batchSeconds.load();
        const uint64_t total = job.m_batchSamplesTotal;
        const double done = total ? double(job.m_batchSamplesDone.load()) * 100.0 / double(total) : 100.0;
        job.ReportProgress(100.0f, float(done), true);
    }

    const bool totalLine = job.m_running && b.count > 1;
    if (totalLine) {
        job.PostLog(kSeparator);
        const float secs = SecondsSince(job.m_batchStartTick);
        job.PostLog(StrFormat("Total time elapsed %.2f secs, overall speed %.2fx.", double(secs),
                              double(Speed(job.m_batchSeconds, secs))));
    }
    ReportSummary(b, result, totalLine);
    if (out) {
        if (job.m_running)
            out->Finished();
        out->BatchEnded(result.counts);
    }
    if (outcome)
        *outcome = std::move(result);
}
