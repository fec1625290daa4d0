#pragma once
// Events of a batch as JSON Lines, for scripts: one object a line, each with
// an "event" name. Every call also goes on to the human reporter.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "engine/BatchReporter.h"

// `text` as a JSON string, quotes included.
std::string JsonString(const std::string& text);

class JsonReporter : public BatchReporter {
public:
    JsonReporter(std::FILE* out, std::shared_ptr<BatchReporter> human);

    void BatchStarted() override;
    void TaskAnnounced(int number, int count) override;
    void FileStarted(const FileStart& file) override;
    // At most ten progress events a second.
    void Progress(const ProgressSnapshot& snapshot) override;
    void Log(const std::string& text, LogStatus status) override;
    void Finished() override;
    void FileFinished(const FileEnd& file) override;
    void BatchEnded(const BatchCounts& counts) override;

    // A dry run's line for one file.
    void Planned(const std::string& source, const std::string& destination, bool skip);

private:
    void Write(const std::string& line);

    std::FILE* const m_out;
    const std::shared_ptr<BatchReporter> m_human;
    std::mutex m_mutex;
    int m_current = 0; // the number of the file whose progress comes in; 0 between files
    bool m_anyProgress = false;
    uint32_t m_lastProgress = 0;
};
