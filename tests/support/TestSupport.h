#pragma once
// Shared helpers of the test programs: fixture files, temporary folders, a
// reporter that records what a batch shows, and independent checks of output
// files with ffprobe.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/Platform.h"
#include "engine/BatchReporter.h"
#include "filelist/AudioFileInfo.h"

// Path of a generated fixture file.
std::string Fixture(const std::string& name);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

struct LogLine {
    std::string text;
    LogStatus status = LogStatus::Info;
};

struct ProgressReport {
    float file = 0;
    float total = 0;
    bool final = false;
    uint32_t now = 0; // the engine's clock at the report
};

// Records every report; safe to call from any thread.
class RecordingReporter : public BatchReporter {
public:
    void TaskAnnounced(int number, int count) override;
    void FileStarted(const FileStart& file) override;
    void Progress(const ProgressSnapshot& snapshot) override;
    void Log(const std::string& text, LogStatus status) override;
    void Finished() override;

    std::vector<LogLine> Logs() const;
    std::vector<ProgressReport> Progress() const;
    std::vector<std::string> Errors() const;
    bool HasFinished() const;
    // "number/count" of every announced task.
    std::vector<std::string> Announced() const;
    std::string Source() const;
    std::string Destination() const;

private:
    mutable std::mutex m_mutex;
    std::vector<LogLine> m_logs;
    std::vector<ProgressReport> m_progress;
    std::vector<std::string> m_announced;
    std::string m_source, m_destination;
    bool m_finished = false;
};

// Records every message instead of showing it; opens nothing.
class RecordingPlatform : public Platform {
public:
    void Message(const std::string& text, MsgIcon icon) override;
    bool OpenUrl(const std::string&) override { return false; }
    bool OpenFolder(const std::string&) override { return false; }

    std::vector<std::string> Messages() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

// A readable list row for an audio file, its record filled by hand.
FileRow AudioRow(const std::string& path, AudioFormat type, uint32_t rate, uint32_t channels, double seconds);

// Runs a shell command; returns its standard output and sets *status to its exit status.
std::string RunCommand(const std::string& command, int* status = nullptr);
std::string ShellQuote(const std::string& s);

// What ffprobe says of the first audio stream and the container.
struct ProbeResult {
    bool ok = false;
    std::string formatName;
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
    long long bitRate = 0;
    double duration = 0;
    std::string errors; // ffprobe's complaints while decoding every packet
};
ProbeResult ProbeAudio(const std::string& path, bool decodeAll = false);

// While alive, files this process writes may grow to `bytes` and no further,
// as on a full disk (writes past it fail; the signal is ignored).
class DiskFullAfter {
public:
    explicit DiskFullAfter(unsigned long bytes);
    ~DiskFullAfter();
    DiskFullAfter(const DiskFullAfter&) = delete;
    DiskFullAfter& operator=(const DiskFullAfter&) = delete;

private:
    unsigned long m_oldSoft, m_oldHard;
};

// Polls every millisecond until `condition` holds; false after `ms`.
bool WaitUntil(const std::function<bool()>& condition, int ms);

// Seconds of audio a decoder gets out of the file (encoder delay and padding
// trimmed, as players do); -1 when it cannot be decoded.
double DecodedSeconds(const std::string& path);

long long FileSize(const std::string& path);
bool FileExists(const std::string& path);
// The values of one tag field as mutagen (Debian's python3-mutagen, an
// independent reader) reads them from `path`, joined by "|"; "-" when the
// field is absent, "ERROR: ..." when the file does not read.
std::string MutagenValues(const std::string& path, const std::string& key);

// The program's hidden temporary outputs (".wavorin.*.part") in `folder`,
// and how many bytes they hold together.
std::vector<std::string> TempOutputsIn(const std::string& folder);
long long TempOutputBytes(const std::string& folder);

// Paths of every file below `root`, relative to it.
inline std::set<std::string> FilesBelow(const std::string& root)
{
    std::set<std::string> files;
    if (!std::filesystem::exists(root))
        return files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.insert(std::filesystem::relative(e.path(), root).string());
    return files;
}
std::vector<unsigned char> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
