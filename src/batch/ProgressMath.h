#pragma once
// What the progress reports become on screen: percentages, speeds, elapsed
// and remaining times. Shared by the progress window and the console.

#include <cstdint>
#include <optional>
#include <string>

#include "base/TimeText.h"
#include "engine/BatchReporter.h"

// "%5.2lf%%" of a percentage clamped to at most 100.
std::string FormatPercent(float percent);
// " %5.2fx"
std::string FormatSpeed(float speed);
float ClampPercent(float percent);

// Elapsed and remaining times and speeds; nothing while the file has run for
// 0.1 s or less (unless this is the file's final report, which has the whole
// file behind it), and an ETA only while its percentage is above 0.
struct ProgressTimes {
    bool valid = false;
    std::string fileElapsed, batchElapsed;
    std::optional<std::string> fileEta, batchEta;
    std::string fileSpeed, batchSpeed;
    int taskbarValue = 0;
};
ProgressTimes ComputeProgressTimes(const ProgressSnapshot& in);

// The figures of one handled progress report. Times, speeds and the taskbar
// value are refreshed only on every tenth report (`times.valid`).
struct ProgressView {
    std::string fileDone, batchDone; // "Done:" texts
    int fileBar = 0, batchBar = 0;   // 0 to 100
    ProgressTimes times;
};

// `handledCounter` counts the reports handled in this run of the program; it
// is never reset between batches. The final report of a file refreshes the
// times whatever the count, so a file shorter than ten reports still shows
// its speed.
ProgressView ComputeProgressView(const ProgressSnapshot& in, uint64_t& handledCounter);

// The program-wide counter the windows share.
uint64_t& ProgressReportsHandled();
