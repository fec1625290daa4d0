#pragma once
// Shows a batch on a terminal: the log lines as the progress window numbers
// them (errors on standard error) and, on a terminal, one progress line
// redrawn at most ten times a second.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/BatchReporter.h"

class ConsoleReporter : public BatchReporter {
public:
    // Info lines and the progress line go to `infoOut` (standard error when
    // standard output carries JSON events).
    ConsoleReporter(bool quiet, bool progressLine, std::FILE* infoOut = stdout);
    // The running flag of the batch: reports of a stopped batch are not drawn.
    void Watch(const std::atomic<bool>* running) { m_running = running; }

    void TaskAnnounced(int, int) override {}
    void FileStarted(const FileStart&) override {}
    void Log(const std::string& text, LogStatus status) override;
    void Progress(const ProgressSnapshot& snapshot) override;
    void Finished() override;
    void FileFinished(const FileEnd& file) override;

    // Ends the progress line so later output starts on a clean line.
    void Close();

private:
    void ClearProgressLine();

    const std::atomic<bool>* m_running = nullptr;
    const bool m_quiet;
    const bool m_progressLine;
    std::FILE* const m_infoOut;
    std::mutex m_mutex;
    bool m_lineShown = false;
    uint32_t m_lastDraw = 0;
    std::atomic<int> m_failedFiles{0};
};
