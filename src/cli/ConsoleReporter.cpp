#include "cli/ConsoleReporter.h"

#include <ctime>

#include "batch/ProgressMath.h"
#include "engine/ConvJob.h"
#include "engine/EngineTypes.h"

namespace {

// Log lines are numbered across the whole run, from 1.
int NextLineNumber()
{
    static int counter = 0;
    return ++counter;
}

std::string TimeOfDay()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    return StrFormat("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

} // namespace

ConsoleReporter::ConsoleReporter(const ConvJob& job, bool quiet, bool progressLine)
    : m_job(job), m_quiet(quiet), m_progressLine(progressLine && !quiet)
{
}

void ConsoleReporter::ClearProgressLine()
{
    if (m_lineShown) {
        std::fputs("\r\033[K", stdout);
        std::fflush(stdout);
        m_lineShown = false;
    }
}

void ConsoleReporter::ConvLog(const std::string& text, int status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int number = NextLineNumber();
    if (m_quiet && status == 0)
        return;
    ClearProgressLine();
    std::FILE* out = status == 0 ? stdout : stderr;
    std::fprintf(out, "%03d %s %s\n", number, TimeOfDay().c_str(), text.c_str());
    std::fflush(out);
}

void ConsoleReporter::ConvProgress(float filePercent, float totalPercent, bool final)
{
    if (!m_progressLine || !m_job.m_running)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t now = TickCount();
    if (!final && m_lineShown && now - m_lastDraw < 100)
        return;
    m_lastDraw = now;

    const ProgressTimes t = ComputeProgressTimes(ProgressInputsOf(m_job, filePercent, totalPercent), final);
    std::string line = "    file " + FormatPercent(filePercent) + "   total " + FormatPercent(totalPercent);
    if (t.valid) {
        line += "   speed" + t.fileSpeed;
        if (t.batchEta)
            line += "   ETA " + *t.batchEta;
    }
    std::fprintf(stdout, "\r\033[K%s", line.c_str());
    std::fflush(stdout);
    m_lineShown = true;
}

void ConsoleReporter::ConvFinished() { ConvLog("Finished converting, all done ^_^", 0); }

void ConsoleReporter::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ClearProgressLine();
}
