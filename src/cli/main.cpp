// wavorin-cli: the converter without a window, on the same core as the program.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/Files.h"
#include "base/Platform.h"
#include "batch/BatchRunner.h"
#include "batch/LibraryScan.h"
#include "batch/OutputFiles.h"
#include "batch/TaskBuilder.h"
#include "cli/Analyze.h"
#include "cli/CliOptions.h"
#include "cli/ConsoleReporter.h"
#include "cli/Entries.h"
#include "cli/JsonReporter.h"
#include "engine/EngineObjects.h"
#include "engine/mp3/Mp3Formats.h"
#include "engine/wma/CodecBox.h"
#include "engine/wma/WmaFormats.h"
#include "filelist/FileEntryReader.h"
#include "filelist/FolderScan.h"
#include "settings/AppSettings.h"
#include "settings/EncoderTables.h"

namespace {

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitInterrupted = 130 };

void PrintError(const std::string& text) { std::fprintf(stderr, "wavorin-cli: %s\n", text.c_str()); }

// Ctrl-C or termination arrived (they stay blocked and pending until asked for).
bool SignalPending(const sigset_t& signals)
{
    sigset_t pending;
    sigpending(&pending);
    for (int sig : {SIGINT, SIGTERM})
        if (sigismember(&signals, sig) && sigismember(&pending, sig))
            return true;
    return false;
}

// Whatever went to standard output reached it; otherwise says so and turns
// a success into a failure. A closed pipe never cuts a conversion short: it
// is only told at the end.
int CheckStandardOutput(int code)
{
    const bool flushed = std::fflush(stdout) == 0;
    const int err = errno;
    if (flushed && !std::ferror(stdout))
        return code;
    PrintError(flushed ? std::string("cannot write to standard output")
                       : std::string("cannot write to standard output: ") + std::strerror(err));
    return code == kExitOk ? kExitFailed : code;
}

// Runs the batch on its own thread; Ctrl-C or termination stops it as Cancel
// does, and the file being written is finished before the exit. A file still
// inside a library call a second after the stop (a tag of hundreds of
// megabytes being saved), or a second signal, does not hold the program:
// its temporary output is removed and the program ends.
int RunConversion(BatchRunner& runner, const std::function<void()>& start, sigset_t signals)
{
    using Clock = std::chrono::steady_clock;
    start();
    std::optional<Clock::time_point> deadline;
    while (!runner.Finished()) {
        timespec wait{0, 100 * 1000 * 1000};
        siginfo_t info;
        const bool signalled = sigtimedwait(&signals, &info, &wait) > 0;
        if (signalled && !deadline) {
            runner.Stop();
            deadline = Clock::now() + std::chrono::milliseconds(BatchRunner::kStopWaitMs);
        } else if (deadline && (signalled || Clock::now() >= *deadline)) {
            RemoveOwnTempOutputs();
            std::fflush(stdout);
            PrintError("interrupted while a file was still being written; its unfinished output is removed");
            _exit(kExitInterrupted);
        }
    }
    runner.Join();
    if (deadline)
        return kExitInterrupted;
    return runner.Running() && runner.Outcome().counts.failed == 0 ? kExitOk : kExitFailed;
}

// While files are only read, nothing is written that a signal could leave
// half done: Ctrl-C or termination ends the program at once, even in the
// middle of a file that takes long to read.
class ExitOnSignal {
public:
    explicit ExitOnSignal(const sigset_t& signals) : m_signals(signals), m_thread([this] { Watch(); }) {}
    ~ExitOnSignal() { Stop(); }
    ExitOnSignal(const ExitOnSignal&) = delete;
    ExitOnSignal& operator=(const ExitOnSignal&) = delete;
    // From here on the caller takes the signals.
    void Stop()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void Watch()
    {
        while (!m_done) {
            timespec wait{0, 100 * 1000 * 1000};
            siginfo_t info;
            if (sigtimedwait(&m_signals, &info, &wait) > 0) {
                std::fflush(stdout);
                _exit(kExitInterrupted);
            }
        }
    }

    const sigset_t m_signals;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// --dry-run: what the batch would write for one file; nothing is created.
void PrintPlanned(const PlannedOutput& p, JsonReporter* json)
{
    if (json)
        json->Planned(p.source, p.destination, p.skip);
    else if (p.skip)
        std::printf("%s -> %s (exists; skipped)\n", p.source.c_str(), p.destination.c_str());
    else
        std::printf("%s -> %s\n", p.source.c_str(), p.destination.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    CliOptions options;
    std::string error;
    if (!ParseCliOptions(argc, argv, options, error)) {
        PrintError(error);
        std::fprintf(stderr, "Try 'wavorin-cli --help'.\n");
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(CliUsage(), stdout);
        return CheckStandardOutput(kExitOk);
    }
    if (options.version) {
        std::printf("wavorin-cli %s\n", WAVORIN_VERSION);
        return CheckStandardOutput(kExitOk);
    }
    if (options.paths.empty() && !options.save) {
        PrintError("no files or folders given");
        std::fprintf(stderr, "Try 'wavorin-cli --help'.\n");
        return kExitUsage;
    }

    // A reader that went away is a write error to report, not a reason to die.
    std::signal(SIGPIPE, SIG_IGN);
    // Ctrl-C and termination are taken by the main thread only, as a Cancel.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ConsolePlatform platform("wavorin-cli: ");
    // Made before any engine or batch, so they are gone when it shuts the libraries down.
    const AudioLibraries libraries;

    SettingsStore store(platform);
    store.StartUp();
    AppSettings& settings = store.settings;
    // A value out of the output format's range is a usage error, named
    // before any path is looked at.
    if (!options.ApplyTo(settings, error)) {
        PrintError(error);
        std::fprintf(stderr, "Try 'wavorin-cli --help'.\n");
        return kExitUsage;
    }
    for (const std::string& p : options.paths) {
        if (!std::filesystem::exists(p)) {
            PrintError(p + ": no such file or folder");
            return kExitUsage;
        }
    }
    if (options.save && !store.SaveSettings())
        return kExitFailed;
    if (options.paths.empty())
        return kExitOk;

    EngineObjects engine;
    const bool wmaOutput = AudioFormatFromCode(settings.OutputFormat) == AudioFormat::Wma;
    if (wmaOutput && !options.list && !options.analyze) {
        const std::string prx = FindProgramFile("Wavorin.prx");
        try {
            WmaWriter(engine.formats).LoadProfileFile(prx);
            (void)WmaWriter(engine.formats).ProfileDescription(settings.Profile); // there is such a profile
        } catch (const CodecBoxError& e) {
            PrintError(std::string("WMA profiles unavailable: ") + e.what());
            return kExitFailed;
        }
    }

    // Every file is read as the list reads it, and forgotten once used: a
    // library of any size holds only what is being worked on. Ctrl-C ends
    // the reading at once.
    ExitOnSignal exitOnSignal(signals);
    ProbeContext reader(platform);
    FileTotals totals;
    const auto keepGoing = [&] { return !SignalPending(signals); };
    const LibraryRequest request{options.paths, options.recursive, options.shardIndex, options.shardCount};
    const auto forEachRow = [&](const std::function<void(FileRow&)>& use) {
        ForEachSource(
            request, settings,
            [&](const std::string& path, const std::string& root) {
                FileRow row = ReadFileEntry(reader, path, totals);
                row.info.scanRoot = root;
                use(row);
            },
            keepGoing);
    };
    const auto sayNotReadable = [](const FileRow& row) {
        PrintError(row.FilePath() + ": " + UnreadableReason(row) + "; skipped");
    };

    if (options.list) {
        PrintRowHeader(stdout);
        forEachRow([](FileRow& row) { PrintRow(row, stdout); });
        if (SignalPending(signals))
            return kExitInterrupted;
        return CheckStandardOutput(kExitOk);
    }

    const unsigned jobs = FilesAtOnce(settings.Jobs);
    if (options.analyze) {
        // A few whole folders at a time: an album is one folder's files.
        std::vector<FileRow> rows;
        std::string folder;
        int skipped = 0, unmeasured = 0;
        bool header = true;
        // Only read: Ctrl-C still ends the program at once.
        const std::atomic<bool> stop{false};
        const auto measure = [&] {
            if (rows.empty())
                return;
            const TaskList list = BuildConversionTasks(rows, totals, settings, false, true);
            unmeasured += AnalyzeLoudness(list.tasks, jobs, options.json, stdout, stop, header);
            header = false;
            rows.clear();
        };
        forEachRow([&](FileRow& row) {
            if (row.Folder() != folder) {
                if (rows.size() >= kAnalyzeRound)
                    measure();
                folder = row.Folder();
            }
            if (row.info.unreadable) {
                sayNotReadable(row);
                ++skipped;
                return;
            }
            rows.push_back(std::move(row));
        });
        if (SignalPending(signals))
            return kExitInterrupted;
        measure();
        if (header && !options.json)
            (void)AnalyzeLoudness({}, jobs, false, stdout, stop); // nothing to measure: the header alone
        return CheckStandardOutput(skipped || unmeasured ? kExitFailed : kExitOk);
    }
    std::FILE* const humanOut = options.json ? stderr : stdout;
    auto console =
        std::make_shared<ConsoleReporter>(options.quiet, !options.json && isatty(STDOUT_FILENO) != 0, humanOut);
    std::shared_ptr<JsonReporter> json;
    if (options.json)
        json = std::make_shared<JsonReporter>(stdout, console);

    if (options.dryRun) {
        BatchPlanner planner(PolicyFromSettings(settings));
        int skipped = 0;
        forEachRow([&](FileRow& row) {
            if (row.info.unreadable) {
                sayNotReadable(row);
                ++skipped;
            } else {
                PrintPlanned(planner.Plan(BuildTask(row, settings)), json.get());
            }
        });
        if (SignalPending(signals))
            return kExitInterrupted;
        return CheckStandardOutput(skipped ? kExitFailed : kExitOk);
    }

    // Read once to count the files and their samples (the batch's progress
    // and counts), then again, a little ahead of the conversions, as the
    // batch goes.
    int count = 0;
    uint64_t samples = 0;
    std::vector<std::string> notReadable;
    forEachRow([&](FileRow& row) {
        if (row.info.unreadable) {
            sayNotReadable(row);
            notReadable.push_back(row.FilePath());
            return;
        }
        ++count;
        samples += BuildTask(row, settings).m_expectedSamples;
    });
    if (SignalPending(signals))
        return kExitInterrupted;
    const bool skipped = !notReadable.empty();
    if (count == 0) {
        PrintError("nothing to convert");
        if (json && skipped) {
            BatchCounts counts;
            counts.notReadable = int(notReadable.size());
            json->BatchEnded(counts);
        }
        return CheckStandardOutput(skipped ? kExitFailed : kExitOk);
    }
    if (!settings.SameAsSrc && !PathExists(settings.DesDir))
        CreateFolderRecursive(settings.DesDir); // a failure is reported per file by the batch

    std::shared_ptr<BatchReporter> reporter = json ? std::shared_ptr<BatchReporter>(json) : console;
    BatchRunner runner(engine, reporter);
    console->Watch(&runner.RunningFlag());
    runner.SetWorkers(std::min<unsigned>(jobs, unsigned(count)),
                      [&] { return NewWorkerEngine(wmaOutput ? FindProgramFile("Wavorin.prx") : std::string()); });
    if (!options.quiet)
        std::fprintf(humanOut, "Output: %s\n",
                     wmaOutput ? WmaSummaryText(WmaWriter(engine.formats), settings.Profile).c_str()
                               : OutputSummaryText(settings).c_str());
    exitOnSignal.Stop();
    const auto start = [&] {
        runner.Start(std::make_unique<LibraryFeed>(request, settings, platform, count, samples, runner.RunningFlag()),
                     PolicyFromSettings(settings), std::move(notReadable), 0);
    };
    int code = RunConversion(runner, start, signals);
    console->Close();
    if (code == kExitOk && skipped)
        code = kExitFailed;
    return CheckStandardOutput(code);
}
