/*
 * Prints batch log lines with a run-wide number and the time of day, and keeps one throttled
 * progress line that each log line first erases. m_mutex orders log lines, progress draws and
 * Close, and m_lineShown records whether the terminal's current line holds progress text.
 */
#include "cli/ConsoleReporter.h"

#include <ctime>

#include "base/TimeText.h"
#include "batch/ProgressMath.h"

namespace {

// Log lines are numbered across the whole run, from 1.
int NextLineNumber()
{
    static int counter = 0;
    return ++counter;
}

} // namespace

ConsoleReporter::ConsoleReporter(bool quiet, bool progressLine, std::FILE* infoOut)
    : m_quiet(quiet), m_progressLine(progressLine && !quiet), m_infoOut(infoOut)
{
}

void ConsoleReporter::ClearProgressLine()
{
    if (m_lineShown) {
        // \r returns to the start of the line and ESC[K erases to its end, removing the drawn
        // progress.
        std::fputs("\r\033[K", m_infoOut);
        std::fflush(m_infoOut);
        m_lineShown = false;
    }
}

void ConsoleReporter::Log(const std::string& text, LogStatus status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The number is taken before the quiet check, so a suppressed info line still uses one up and
    // later lines keep their numbers.
    const int number = NextLineNumber();
    const bool info = status == LogStatus::Info;
    if (m_quiet && info)
        return;
    ClearProgressLine();
    std::FILE* out = info ? m_infoOut : stderr;
    std::fprintf(out, "%03d %s %s\n", number, TimeOfDayText().c_str(), text.c_str());
    std::fflush(out);
}

void ConsoleReporter::Progress(const ProgressSnapshot& snapshot)
{
    if (!m_progressLine || (m_running && !m_running->load()))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Skips a non-final snapshot whose `now` is less than 100 past the last draw. The first
    // snapshot, when no line is shown, and every final one is drawn.
    if (!snapshot.final && m_lineShown && snapshot.now - m_lastDraw < 100)
        return;
    m_lastDraw = snapshot.now;

    const ProgressTimes t = ComputeProgressTimes(snapshot);
    std::string line =
        "    file " + FormatPercent(snapshot.filePercent) + "   total " + FormatPercent(snapshot.batchPercent);
    if (t.valid) {
        line += "   speed" + t.fileSpeed;
        if (t.batchEta)
            line += "   ETA " + *t.batchEta;
    }
    std::fprintf(m_infoOut, "\r\033[K%s", line.c_str());
    std::fflush(m_infoOut);
    m_lineShown = true;
}

void ConsoleReporter::Finished()
{
    // A batch that kept going past failed files is not "all done".
    const int failed = m_failedFiles.load();
    // The failure count comes from FileFinished calls; any failure turns the closing line into an
    // error on standard error.
    Log(FinishedLine(failed), failed ? LogStatus::Error : LogStatus::Info);
}

void ConsoleReporter::FileFinished(const FileEnd& file)
{
    if (file.result == FileResult::Failed)
        ++m_failedFiles;
}

void ConsoleReporter::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ClearProgressLine();
}
