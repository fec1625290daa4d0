/*
 * Turns a progress snapshot into the texts and bar values shown, with the times and speeds worked
 * out only on some reports.
 */
#include "batch/ProgressMath.h"

#include <algorithm>

#include "base/Strings.h"

// Only the top is clamped: a negative percentage passes through, and the bars clamp it at 0.
float ClampPercent(float percent) { return std::min(percent, 100.0f); }

std::string FormatPercent(float percent) { return StrFormat("%5.2lf%%", double(ClampPercent(percent))); }

std::string FormatSpeed(float speed) { return StrFormat(" %5.2fx", double(speed)); }

ProgressTimes ComputeProgressTimes(const ProgressSnapshot& in)
{
    ProgressTimes t;
    const float file = ClampPercent(in.filePercent);
    const float batch = ClampPercent(in.batchPercent);
    const float fileElapsed = float(in.now - in.fileStartTick) / 1000.0f;
    const float batchElapsed = float(in.now - in.batchStartTick) / 1000.0f;
    // Ticks are milliseconds: below 100 ticks of file time nothing is given, and a final report
    // needs only some time past.
    if (fileElapsed <= (in.final ? 0.0f : 0.1f))
        return t;
    t.valid = true;
    t.fileElapsed = FormatHms((long long)(fileElapsed));
    if (file > 0)
        t.fileEta = FormatHms((long long)((100.0f - file) * fileElapsed / file));
    t.batchElapsed = FormatHms((long long)(batchElapsed));
    if (batch > 0)
        t.batchEta = FormatHms((long long)((100.0f - batch) * batchElapsed / batch));
    // Seconds of audio per second of wall time; fileElapsed is above 0 here, while batchElapsed is
    // checked.
    t.fileSpeed = FormatSpeed(in.fileSeconds / fileElapsed);
    t.batchSpeed = FormatSpeed(batchElapsed > 0 ? in.batchSeconds / batchElapsed : 0.0f);
    t.taskbarValue = std::max(0, int(batch));
    return t;
}

ProgressView ComputeProgressView(const ProgressSnapshot& in, uint64_t& handledCounter)
{
    ProgressView v;
    ++handledCounter;
    const float file = ClampPercent(in.filePercent);
    const float batch = ClampPercent(in.batchPercent);
    v.fileDone = FormatPercent(file);
    v.batchDone = FormatPercent(batch);
    v.fileBar = std::max(0, int(file));
    v.batchBar = std::max(0, int(batch));
    // Only every tenth handled report, or a final one, gets times; the others leave times.valid
    // false.
    if (handledCounter % 10 != 0 && !in.final)
        return v;
    v.times = ComputeProgressTimes(in);
    return v;
}

uint64_t& ProgressReportsHandled()
{
    static uint64_t counter = 0;
    return counter;
}
