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

struct ConvJob;

struct ProgressInputs {
    float filePercent = 0, batchPercent = 0;
    float fileSeconds = 0, batchSeconds = 0; // audio seconds encoded
    uint32_t now = 0, fileStartTick = 0, batchStartTick = 0;
};

// A report's percentages with the job's counters and start ticks, now.
ProgressInputs ProgressInputsOf(const ConvJob& job, float filePercent, float batchPercent);

// Elapsed and remaining times and speeds; nothing while the file has run for
// 0.1 s or less (unless this is the file's last report, which has the whole
// file behind it), and an ETA only while its percentage is above 0.
struct ProgressTimes {
    bool valid = false;
    std::string fileElapsed, batchElapsed;
    std::optional<std::string> fileEta, batchEta;
    std::string fileSpeed, batchSpeed;
    int taskbarValue = 0;
};
ProgressTimes ComputeProgressTimes(const ProgressInputs& in, bool lastOfFile = false);

// The figures of one handled progress report. Times, speeds and the taskbar
// value are refreshed only on every tenth report (`times.valid`).
struct ProgressView {
    std::string fileDone, batchDone; // "Done:" texts
    int fileBar = 0, batchBar = 0;   // 0 to 100
    ProgressTimes times;
};

// `handledCounter` counts the reports handled in this run of the program; it
// is never reset between batches. The last report of a file refreshes the
// times whatever the count, so a file shorter than ten reports still shows
// its speed.
ProgressView ComputeProgressView(const ProgressInputs& in, uint64_t& handledCounter, bool lastOfFile = false);

// The program-wide counter the windows share.
uint64_t& ProgressReportsHandled();
