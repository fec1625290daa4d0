/*
 * Provides the shared non-GUI test helpers: temporary folders, thread-safe recorders for the
 * reporter and platform callbacks, builders for file rows, and wrappers that run ffprobe, ffmpeg
 * and a Python mutagen script through the shell to inspect the audio produced. RunCommand is the
 * one path to external tools; ProbeAudio and DecodedSeconds parse its output, and ShellQuote keeps
 * paths whole on the command line. DiskFullAfter and the temp-output scanners let tests simulate a
 * full disk and look for leftover temporary files.
 */
#include "TestSupport.h"

#include "batch/OutputFiles.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

// The fixture folder comes from a preprocessor definition set at build time.
std::string Fixture(const std::string& name) { return std::string(WAVORIN_FIXTURE_DIR) + "/" + name; }

TempDir::TempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "wavorin-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and creates the folder. Failure throws, so no test runs
    // without its folder.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Make anything a test locked up removable again.
    for (auto it = fs::recursive_directory_iterator(m_path, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

void RecordingReporter::TaskAnnounced(int number, int count)
{
    // Every recorder method takes the same mutex, so the callbacks and the test's getters can run
    // on different threads.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stored as number/count, for example 2/5.
    m_announced.push_back(std::to_string(number) + "/" + std::to_string(count));
}

void RecordingReporter::FileStarted(const FileStart& file)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the latest file is kept.
    m_source = file.source;
    m_destination = file.destination;
}

void RecordingReporter::Progress(const ProgressSnapshot& s)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progress.push_back({s.filePercent, s.batchPercent, s.final, s.now});
}

void RecordingReporter::Log(const std::string& text, LogStatus status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logs.push_back({text, status});
}

void RecordingReporter::Finished()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished = true;
}

std::vector<LogLine> RecordingReporter::Logs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Getters return copies, so callers can use them after the lock is released.
    return m_logs;
}

std::vector<ProgressReport> RecordingReporter::Progress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

std::vector<std::string> RecordingReporter::Errors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& l : m_logs)
        if (l.status == LogStatus::Error)
            out.push_back(l.text);
    return out;
}

bool RecordingReporter::HasFinished() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_finished;
}

std::vector<std::string> RecordingReporter::Announced() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_announced;
}

std::string RecordingReporter::Source() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_source;
}

std::string RecordingReporter::Destination() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_destination;
}

void RecordingPlatform::Message(const std::string& text, MsgIcon)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back(text);
}

std::vector<std::string> RecordingPlatform::Messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

FileRow AudioRow(const std::string& path, AudioFormat type, uint32_t rate, uint32_t channels, double seconds)
{
    FileRow r;
    r.path = path;
    r.info.type = type;
    r.info.sampleRate = rate;
    r.info.channels = channels;
    // Total samples counts every channel: 2 s at 44100 Hz in stereo gives 88200 × 2 = 176400.
    r.info.totalSamples = uint64_t(seconds * rate) * channels;
    r.info.duration = seconds;
    return r;
}

// Wraps the text in single quotes. An embedded quote becomes close quote, escaped quote, reopen,
// so a'b becomes 'a'\''b'.
std::string ShellQuote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string RunCommand(const std::string& command, int* status)
{
    std::string out;
    // popen runs the command through the shell and reads its standard output. status becomes -1 if
    // the command could not start or did not exit normally.
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    const int rc = pclose(p);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

ProbeResult ProbeAudio(const std::string& path, bool decodeAll)
{
    ProbeResult r;
    int status = 0;
    const std::string out =
        RunCommand("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels,bit_rate"
                   " -show_entries format=format_name,duration,bit_rate -of default=noprint_wrappers=1 " +
                       ShellQuote(path) + " 2>/dev/null",
                   &status);
    // If ffprobe fails, the result is returned as default-constructed.
    if (status != 0)
        return r;
    std::map<std::string, std::string> kv;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        // The stream's bit_rate comes first; keep it over the container's.
        if (!kv.count(key))
            kv[key] = line.substr(eq + 1);
    }
    r.formatName = kv["format_name"];
    r.codec = kv["codec_name"];
    r.sampleRate = std::atoi(kv["sample_rate"].c_str());
    r.channels = std::atoi(kv["channels"].c_str());
    r.bitRate = std::atoll(kv["bit_rate"].c_str());
    r.duration = std::atof(kv["duration"].c_str());
    // ok means ffprobe reported a codec for the first audio stream; missing numeric keys parse as
    // 0.
    r.ok = !r.codec.empty();
    if (decodeAll) {
        int st = 0;
        // Decodes the whole file into the null output and keeps ffmpeg's error text. A failed exit
        // with no text still gives a non-empty message.
        r.errors = RunCommand("ffmpeg -v error -nostdin -i " + ShellQuote(path) + " -f null - 2>&1", &st);
        if (st != 0 && r.errors.empty())
            r.errors = "ffmpeg failed";
    }
    return r;
}

DiskFullAfter::DiskFullAfter(unsigned long bytes)
{
    // SIGXFSZ is ignored, so a write past the limit fails with EFBIG instead of killing the test
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_oldSoft = limit.rlim_cur;
    m_oldHard = limit.rlim_max;
    // Only the soft limit changes; the hard limit stays, so the destructor can raise the soft
    // limit again.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

DiskFullAfter::~DiskFullAfter()
{
    const rlimit limit{m_oldSoft, m_oldHard};
    setrlimit(RLIMIT_FSIZE, &limit);
}

bool WaitUntil(const std::function<bool()>& condition, int ms)
{
    // Polls every millisecond against a steady clock, so changes to the wall clock do not move the
    // deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double DecodedSeconds(const std::string& path)
{
    const ProbeResult probe = ProbeAudio(path);
    if (!probe.ok || probe.sampleRate <= 0)
        return -1;
    int status = 0;
    const std::string pcm =
        RunCommand("ffmpeg -v error -nostdin -i " + ShellQuote(path) + " -f s16le -ac 1 - 2>/dev/null", &status);
    if (status != 0)
        return -1;
    // ffmpeg writes one 16-bit channel, so each sample is 2 bytes: 88200 bytes at 44100 Hz is 1.0
    // s.
    return double(pcm.size()) / 2.0 / probe.sampleRate;
}

long long FileSize(const std::string& path)
{
    std::error_code ec;
    const auto s = fs::file_size(path, ec);
    // Returns -1 instead of throwing when the file is missing or cannot be read.
    return ec ? -1 : static_cast<long long>(s);
}

bool FileExists(const std::string& path) { return fs::exists(path); }

std::vector<unsigned char> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // Replaces any existing contents; missing folders are not created.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> TempOutputsIn(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    // IsTempOutputName decides what counts as a temporary output. If the folder cannot be opened,
    // the list is empty.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (IsTempOutputName(e.path().filename().string()))
            found.push_back(e.path().string());
    }
    return found;
}

long long TempOutputBytes(const std::string& folder)
{
    long long total = 0;
    for (const std::string& path : TempOutputsIn(folder))
        total += std::max(0LL, FileSize(path));
    return total;
}

std::string MutagenValues(const std::string& path, const std::string& key)
{
    // Debian's own interpreter: the one python3-mutagen is installed for.
    static const char* const kScript = "import sys, mutagen\n"
                                       "f = mutagen.File(sys.argv[1])\n"
                                       "v = f.tags.get(sys.argv[2]) if f is not None and f.tags is not None else None\n"
                                       "vals = [] if v is None else (v.text if hasattr(v, 'text') else v)\n"
                                       "print('|'.join(str(x) for x in vals) if v is not None else '-', end='')\n";
    int status = 0;
    // Standard error is merged into the output, so a failure's message follows the ERROR prefix. A
    // missing key prints - and several values are joined with |.
    const std::string out = RunCommand("/usr/bin/python3 -c " + ShellQuote(kScript) + " " + ShellQuote(path) + " " +
                                           ShellQuote(key) + " 2>&1",
                                       &status);
    return status == 0 ? out : "ERROR: " + out;
}
