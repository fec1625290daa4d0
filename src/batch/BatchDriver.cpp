#include "batch/BatchDriver.h"

#include <cerrno>
#include <thread>
#include <unistd.h>

#include "base/Files.h"
#include "base/Strings.h"
#include "base/TimeText.h"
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

void RunBatch(ConvJob& job, EngineObjects& engine, const std::vector<CConversionTask>& tasks, unsigned startDelayMs)
{
    BatchReporter* out = job.reporter;
    std::this_thread::sleep_for(std::chrono::milliseconds(startDelayMs));
    if (out)
        out->BatchStarted();
    job.m_batchStartTick = TickCount();
    job.m_taskIndex = 0;
    const int count = int(tasks.size());

    while (job.m_taskIndex < count && job.m_running) {
        job.PostLog(kSeparator);
        const uint32_t taskStart = TickCount();
        const int number = job.m_taskIndex + 1;
        if (out)
            out->TaskAnnounced(number, count);
        CConversionTask task = tasks[size_t(job.m_taskIndex)];

        std::string folder = FolderOf(task.m_outputPath);
        if (!folder.empty())
            folder.pop_back(); // the folder itself, without its "/"
        if (!folder.empty() && !PathExists(folder) && !CreateFolderRecursive(folder)) {
            job.PostError(StrFormat("Fail to create folder %s !", folder.c_str()));
            job.m_running = false;
            break;
        }
        // Never overwrite: a taken name gets a number.
        int outputFd = -1;
        task.m_outputPath = ReserveOutputPath(task.m_outputPath, outputFd);

        if (out)
            out->FileStarted({number, count, task.m_sourcePath, task.m_outputPath});
        job.PostLog("Start a new converting task.");
        job.PostLog(StrFormat("Source:  %s.", task.m_sourcePath.c_str()));
        job.PostLog(StrFormat("Destination: %s.", task.m_outputPath.c_str()));

        job.StartFile();
        engine.DecodedRing.Reset();
        engine.EncoderRing.Reset();

        const std::shared_ptr<PipelineRun> run = PipelineRun::Create(task, job, engine, outputFd);
        if (!run->Convert())
            job.m_running = false;

        if (task.m_needsResample)
            WaitStage(job.m_resamplerThread);
        WaitStage(job.m_encoderThread);

        // A failed file leaves nothing that looks like an output; a stopped
        // one keeps what it has written, closed and playable.
        if (job.m_failed && run->OutputCreated() && ::unlink(task.m_outputPath.c_str()) == 0)
            job.PostLog(StrFormat("Removed the unfinished output %s.", task.m_outputPath.c_str()), LogStatus::Warning);

        if (job.m_running) {
            const float secs = SecondsSince(taskStart);
            job.PostLog(StrFormat("Time elapsed %.2f secs, speed %.2fx.", double(secs),
                                  double(Speed(job.m_fileSeconds, secs))));
            job.PostLog("Converting status: OK.");
        } else {
            job.PostError("Converting status: ERROR.");
        }
        job.m_taskIndex += 1;
    }

    if (job.m_running) {
        if (count > 1) {
            job.PostLog(kSeparator);
            const float secs = SecondsSince(job.m_batchStartTick);
            job.PostLog(StrFormat("Total time elapsed %.2f secs, overall speed %.2fx.", double(secs),
                                  double(Speed(job.m_batchSeconds, secs))));
        }
        if (out)
            out->Finished();
    }
}
