#pragma once
// Shows a batch on a terminal: the log lines as the progress window numbers
// them (errors on standard error) and, on a terminal, one progress line
// redrawn at most ten times a second.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/ConvReporter.h"

struct ConvJob;

class ConsoleReporter : public ConvReporter {
public:
    ConsoleReporter(const ConvJob& job, bool quiet, bool progressLine);

    void ConvLog(const std::string& text, int status) override;
    void ConvProgress(float filePercent, float totalPercent, bool final) override;
    void ConvFinished() override;
    void SetTitleText(const std::string&) override {}
    void SetSourceText(const std::string&) override {}
    void SetDestinationText(const std::string&) override {}

    // Ends the progress line so later output starts on a clean line.
    void Close();

private:
    void ClearProgressLine();

    const ConvJob& m_job;
    const bool m_quiet;
    const bool m_progressLine;
    std::mutex m_mutex;
    bool m_lineShown = false;
    uint32_t m_lastDraw = 0;
};
