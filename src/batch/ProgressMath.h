#pragma once
// What the progress reports become on screen: percentages, speeds, elapsed
// and remaining times. Shared by the progress window and the console.

#include <cstdint>
#include <optional>
#include <string>

// "%02d:%02d:%02d"; hours take as many digits as they need.
std::string FormatHms(int64_t seconds);
// "%5.2lf%%" of a percentage clamped to at most 100.
std::string FormatPercent(float percent);
// " %5.2fx"
std::string FormatSpeed(float speed);
float ClampPercent(float percent);

// The figures of one handled progress report. Times, speeds and the taskbar
// value are refreshed only on every tenth report, and only once the file has
// run for more than 0.1 s; an ETA only while its percentage is above 0.
struct ProgressView {
    std::string fileDone, batchDone; // "Done:" texts
    int fileBar = 0, batchBar = 0;   // 0 to 100
    bool timesChanged = false;
    std::string fileElapsed, batchElapsed;
    std::optional<std::string> fileEta, batchEta;
    std::string fileSpeed, batchSpeed;
    int taskbarValue = 0;
};

struct ProgressInputs {
    float filePercent = 0, batchPercent = 0;
    float fileSeconds = 0, batchSeconds = 0; // audio seconds encoded
    uint32_t now = 0, fileStartTick = 0, batchStartTick = 0;
};

// `handledCounter` counts the reports handled in this run of the program; it
// is never reset between batches.
ProgressView ComputeProgressView(const ProgressInputs& in, uint64_t& handledCounter);

// The program-wide counter the windows share.
uint64_t& ProgressReportsHandled();
