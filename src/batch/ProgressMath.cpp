#include "batch/ProgressMath.h"

#include <algorithm>

#include "engine/ConvJob.h"
#include "engine/EngineTypes.h"

std::string FormatHms(int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    return StrFormat("%02lld:%02lld:%02lld", (long long)(seconds / 3600), (long long)(seconds % 3600 / 60),
                     (long long)(seconds % 60));
}

float ClampPercent(float percent) { return std::min(percent, 100.0f); }

std::string FormatPercent(float percent) { return StrFormat("%5.2lf%%", double(ClampPercent(percent))); }

std::string FormatSpeed(float speed) { return StrFormat(" %5.2fx", double(speed)); }

ProgressInputs ProgressInputsOf(const ConvJob& job, float filePercent, float batchPercent)
{
    ProgressInputs in;
    in.filePercent = filePercent;
    in.batchPercent = batchPercent;
    in.fileSeconds = job.m_fileSeconds;
    in.batchSeconds = job.m_batchSeconds;
    in.now = TickCount();
    in.fileStartTick = job.m_fileStartTick;
    in.batchStartTick = job.m_batchStartTick;
    return in;
}

ProgressTimes ComputeProgressTimes(const ProgressInputs& in, bool lastOfFile)
{
    ProgressTimes t;
    const float file = ClampPercent(in.filePercent);
    const float batch = ClampPercent(in.batchPercent);
    const float fileElapsed = float(in.now - in.fileStartTick) / 1000.0f;
    const float batchElapsed = float(in.now - in.batchStartTick) / 1000.0f;
    if (fileElapsed <= (lastOfFile ? 0.0f : 0.1f))
        return t;
    t.valid = true;
    t.fileElapsed = FormatHms(int64_t(fileElapsed));
    if (file > 0)
        t.fileEta = FormatHms(int64_t((100.0f - file) * fileElapsed / file));
    t.batchElapsed = FormatHms(int64_t(batchElapsed));
    if (batch > 0)
        t.batchEta = FormatHms(int64_t((100.0f - batch) * batchElapsed / batch));
    t.fileSpeed = FormatSpeed(in.fileSeconds / fileElapsed);
    t.batchSpeed = FormatSpeed(batchElapsed > 0 ? in.batchSeconds / batchElapsed : 0.0f);
    t.taskbarValue = std::max(0, int(batch));
    return t;
}

ProgressView ComputeProgressView(const ProgressInputs& in, uint64_t& handledCounter, bool lastOfFile)
{
    ProgressView v;
    ++handledCounter;
    const float file = ClampPercent(in.filePercent);
    const float batch = ClampPercent(in.batchPercent);
    v.fileDone = FormatPercent(file);
    v.batchDone = FormatPercent(batch);
    v.fileBar = std::max(0, int(file));
    v.batchBar = std::max(0, int(batch));
    if (handledCounter % 10 != 0 && !lastOfFile)
        return v;
    v.times = ComputeProgressTimes(in, lastOfFile);
    return v;
}

uint64_t& ProgressReportsHandled()
{
    static uint64_t counter = 0;
    return counter;
}
