/*
 * Tests for the batch driver, each running real conversions of small MP3 (and one WMA) fixtures
 * into a temporary output folder. The Batch helper turns list rows into tasks with
 * BuildConversionTasks, sets the job's reporter, sample total and running flag, and calls
 * RunBatch. The RecordingReporter then serves as the record of what happened: log lines with their
 * status, errors, announced task counters, source and destination. The tests cover the exact line
 * sequence, stopping at the first failure, numbered names for taken outputs, temporary and stale
 * files, damage injected through the verification hook, and stops mid-file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <random>
#include <optional>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <regex>

#include "TestSupport.h"
#include "base/Files.h"
#include "batch/BatchDriver.h"
#include "batch/OutputFiles.h"
#include "batch/TaskBuilder.h"
#include "engine/ConvJob.h"
#include "engine/EngineObjects.h"
#include "engine/wma/CodecBox.h"
#include "engine/wma/WmaFormats.h"
#include "settings/AppSettings.h"

namespace fs = std::filesystem;

namespace {

// The separator line of 99 dashes that the driver logs before each task and before the batch's
// end.
const std::string kDashes(99, '-');

// A 3 s MP3 fixture (or a file standing in for one) as a list row.
FileRow Mp3Row(const std::string& path)
{
    // Every row claims 44100 Hz and 3 s, with 1 channel when the path contains "mono" and 2
    // otherwise. That fits the fixtures and is also used for empty or noise files, so the list's
    // view of a file can differ from its content.
    return AudioRow(path, AudioFormat::Mp3, 44100, path.find("mono") != std::string::npos ? 1 : 2, 3.0);
}

// One batch as the window runs it: tasks from rows, then RunBatch.
struct Batch {
    AppSettings settings;
    EngineObjects engine;
    RecordingReporter reporter;
    ConvJob job;

    // The output folder is stored with a trailing slash, as the settings keep it.
    explicit Batch(const std::string& outDir) { settings.DesDir = outDir + "/"; }

    // This sets the job up the way the window does. The sample total is the sum of each task's
    // expected samples, which the total progress is measured against (it ends near 100 in the
    // first test). m_running must be true before RunBatch, because clearing it is how these tests
    // stop a batch.
    void Run(const std::vector<CConversionTask>& tasks)
    {
        job.reporter = &reporter;
        job.m_batchSamplesTotal = 0;
        for (const auto& t : tasks)
            job.m_batchSamplesTotal += t.m_expectedSamples;
        job.m_running = true;
        RunBatch(job, engine, tasks, 0);
    }
    void RunRows(std::vector<FileRow> rows)
    {
        FileTotals totals;
        // Each call uses fresh file totals, so a run never carries counts over from an earlier
        // one.
        Run(BuildConversionTasks(rows, totals, settings, false).tasks);
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const auto& l : reporter.Logs())
            out.push_back(l.text);
        return out;
    }
};

TEST(BatchDriver, OneTaskWritesTheFullLineSequence)
{
    TempDir dir;
    Batch b(dir.file("out"));
    b.RunRows({Mp3Row(Fixture("stereo44k_3s.mp3"))});
    const std::string dest = dir.file("out/stereo44k_3s.mp3");

    const auto logs = b.reporter.Logs();
    // One task gives seven lines: separator, start, source, destination, verification, timing and
    // status. There is no total line and no summary.
    ASSERT_EQ(logs.size(), 7u); // the finished line is the window's own
    EXPECT_EQ(logs[0].text, kDashes);
    EXPECT_EQ(logs[1].text, "Start a new converting task.");
    EXPECT_EQ(logs[2].text, "Source:  " + Fixture("stereo44k_3s.mp3") + ".");
    EXPECT_EQ(logs[3].text, "Destination: " + dest + ".");
    // Read back in full before it counts: the length, and the untagged source's empty tags.
    EXPECT_EQ(logs[4].text, "Verified: 00:00:03.00, 0 tag fields, 0 pictures.");
    // Timing varies from run to run, so only the line's shape is checked.
    EXPECT_TRUE(std::regex_match(logs[5].text, std::regex(R"(Time elapsed \d+\.\d\d secs, speed \d+\.\d\dx\.)")))
        << logs[5].text;
    EXPECT_EQ(logs[6].text, "Converting status: OK.");
    for (const auto& l : logs)
        EXPECT_EQ(l.status, LogStatus::Info) << l.text;
    EXPECT_TRUE(b.reporter.HasFinished());
    // The counter is announced as task number over task count.
    EXPECT_EQ(b.reporter.Announced(), std::vector<std::string>{"1/1"});
    EXPECT_EQ(b.reporter.Source(), Fixture("stereo44k_3s.mp3"));
    EXPECT_EQ(b.reporter.Destination(), dest);

    // The output is probed on its own, not just trusted from the log: it must be MP3 and about 3 s
    // long.
    const ProbeResult probe = ProbeAudio(dest);
    EXPECT_EQ(probe.codec, "mp3");
    EXPECT_NEAR(probe.duration, 3.0, 0.05);
    EXPECT_NEAR(b.reporter.Progress().back().total, 100.0f, 0.5f);
}

TEST(BatchDriver, OneTaskLogEndsWithoutATotalLine)
{
    TempDir dir;
    Batch b(dir.file("out"));
    b.RunRows({Mp3Row(Fixture("mono44k_3s.mp3"))});
    const auto texts = b.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Converting status: OK.");
}

TEST(BatchDriver, FirstFailureEndsTheBatch)
{
    TempDir dir;
    // An empty file exists while the list is built, so a task is made for it; removing it
    // afterwards makes the second task fail when it opens its source.
    WriteFileBytes(dir.file("missing.mp3"), "");
    Batch b(dir.file("out"));
    std::vector<FileRow> rows = {Mp3Row(Fixture("stereo44k_3s.mp3")), Mp3Row(dir.file("missing.mp3")),
                                 Mp3Row(Fixture("mono44k_3s.mp3"))};
    FileTotals totals;
    std::vector<CConversionTask> tasks = BuildConversionTasks(rows, totals, b.settings, false).tasks;
    ASSERT_EQ(tasks.size(), 3u);
    fs::remove(dir.file("missing.mp3")); // vanishes after the list was built
    b.Run(tasks);

    const auto texts = b.Texts();
    int starts = 0;
    for (const auto& t : texts) {
        starts += t == "Start a new converting task.";
        EXPECT_EQ(t.find("Total time elapsed"), std::string::npos);
        // Only the "Not started" lines may name the third source.
        if (t.rfind("Not started: ", 0) != 0) {
            EXPECT_EQ(t.find("mono44k_3s"), std::string::npos) << "the third task must not start";
        }
    }
    EXPECT_EQ(starts, 2);
    const auto errors = b.reporter.Errors();
    // The four errors are the file error with its path, the task's status, where the batch
    // stopped, and the list of files that failed.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0].rfind("File Error: " + dir.file("missing.mp3"), 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "Converting status: ERROR.");
    // The batch's own end: where it stopped, the counts, the files that did not convert.
    EXPECT_EQ(errors[2], "Stopped at the first failed file: missing.mp3.");
    EXPECT_EQ(errors[3], "Failed: " + dir.file("missing.mp3"));
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts[texts.size() - 5], kDashes);
    EXPECT_EQ(texts[texts.size() - 3], "Summary: 1 converted, 1 failed, 0 skipped, 1 not started.");
    EXPECT_EQ(texts.back(), "Not started: " + Fixture("mono44k_3s.mp3"));
    // A failed batch is not reported as finished and clears m_running. The first output stays, and
    // the counter never reached "3/3".
    EXPECT_FALSE(b.reporter.HasFinished());
    EXPECT_FALSE(b.job.m_running);
    EXPECT_TRUE(FileExists(dir.file("out/stereo44k_3s.mp3")));
    EXPECT_FALSE(FileExists(dir.file("out/mono44k_3s.mp3")));
    EXPECT_EQ(b.reporter.Announced().back(), "2/3");
}

TEST(BatchDriver, SeveralTasksEndWithTheTotalAndTheCounts)
{
    TempDir dir;
    Batch b(dir.file("out"));
    b.RunRows({Mp3Row(Fixture("stereo44k_3s.mp3")), Mp3Row(Fixture("mono44k_3s.mp3"))});
    const auto texts = b.Texts();
    ASSERT_GE(texts.size(), 4u);
    // For more than one task, the end is the separator, the total time with overall speed, then
    // the summary.
    EXPECT_EQ(texts[texts.size() - 3], kDashes);
    EXPECT_TRUE(std::regex_match(texts[texts.size() - 2],
                                 std::regex(R"(Total time elapsed \d+\.\d\d secs, overall speed \d+\.\d\dx\.)")))
        << texts[texts.size() - 2];
    // The counts come last, even when every file converted.
    EXPECT_EQ(texts.back(), "Summary: 2 converted, 0 failed, 0 skipped.");
    EXPECT_TRUE(b.reporter.HasFinished());
    EXPECT_EQ(b.reporter.Announced(), (std::vector<std::string>{"1/2", "2/2"}));
    // m_batchSeconds adds up the sources' lengths: two 3 s files give about 6.
    EXPECT_NEAR(b.job.m_batchSeconds.load(), 6.0f, 0.1f);
}

TEST(BatchDriver, RepeatedRunsNumberTheOutputs)
{
    TempDir dir;
    WriteFileBytes(dir.file("out/notes.txt"), "");
    // Each run is a fresh Batch into the same folder, so the name taken by an earlier run is found
    // on disk, not remembered. Numbering starts at (2), the plain name being the first.
    for (int run = 0; run < 3; ++run) {
        Batch b(dir.file("out"));
        b.RunRows({Mp3Row(Fixture("mono44k_3s.mp3"))});
        ASSERT_TRUE(b.reporter.Errors().empty());
    }
    for (const char* name : {"mono44k_3s.mp3", "mono44k_3s (2).mp3", "mono44k_3s (3).mp3"})
        EXPECT_EQ(ProbeAudio(dir.file(std::string("out/") + name)).codec, "mp3") << name;
    EXPECT_FALSE(FileExists(dir.file("out/mono44k_3s (4).mp3")));
}

TEST(BatchDriver, ExistingFileAtTheDestinationStaysUntouched)
{
    TempDir dir;
    fs::create_directories(dir.file("out"));
    WriteFileBytes(dir.file("out/stereo44k_3s.mp3"), "my notes, not audio");
    Batch b(dir.file("out"));
    b.RunRows({Mp3Row(Fixture("stereo44k_3s.mp3"))});
    const auto bytes = ReadFileBytes(dir.file("out/stereo44k_3s.mp3"));
    // The existing file is neither overwritten nor checked for being audio; its bytes stay exactly
    // as written.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "my notes, not audio");
    EXPECT_EQ(ProbeAudio(dir.file("out/stereo44k_3s (2).mp3")).codec, "mp3");
    EXPECT_EQ(b.reporter.Destination(), dir.file("out/stereo44k_3s (2).mp3"));
}

TEST(BatchDriver, OutputFolderThatCannotBeCreatedStopsEverything)
{
    TempDir dir;
    WriteFileBytes(dir.file("blocker"), "a file where a folder should be");
    // The output folder would have to be made under a regular file, which fails before any task
    // starts.
    Batch b(dir.file("blocker/sub"));
    b.RunRows({Mp3Row(Fixture("stereo44k_3s.mp3")), Mp3Row(Fixture("mono44k_3s.mp3"))});
    const auto logs = b.reporter.Logs();
    ASSERT_GE(logs.size(), 2u);
    EXPECT_EQ(logs[0].text, kDashes);
    EXPECT_EQ(logs[1].text, "Fail to create folder " + dir.file("blocker/sub") + " !");
    // The folder failure is logged with Error status right after the first separator.
    EXPECT_EQ(logs[1].status, LogStatus::Error);
    // Nothing else of either file: the rest is the batch's end.
    EXPECT_EQ(logs[2].text, kDashes);
    // The stop line names the first file even though it never started.
    EXPECT_EQ(logs[3].text, "Stopped at the first failed file: stereo44k_3s.mp3.");
    EXPECT_EQ(logs.back().text, "Not started: " + Fixture("mono44k_3s.mp3"));
    EXPECT_FALSE(b.reporter.HasFinished());
    EXPECT_FALSE(b.job.m_running);
}

// Sources that all want one name get the free numbers in task order; the
// files that had the names stay as they were.
TEST(BatchDriver, TakenNamesCountUp)
{
    TempDir dir;
    fs::create_directories(dir.file("out"));
    WriteFileBytes(dir.file("out/song.mp3"), "mine");
    // The plain name and (3) are taken. The three sources, in task order, get (2), (4) and (5):
    // (3) is skipped, not overwritten.
    WriteFileBytes(dir.file("out/song (3).mp3"), "mine too");
    std::vector<FileRow> rows;
    for (const char* folder : {"a", "b", "c"}) {
        fs::create_directories(dir.file(folder));
        fs::copy_file(Fixture("stereo44k_3s.mp3"), dir.file(std::string(folder) + "/song.mp3"));
        rows.push_back(Mp3Row(dir.file(std::string(folder) + "/song.mp3")));
    }
    Batch b(dir.file("out"));
    b.RunRows(rows);
    EXPECT_TRUE(b.reporter.Errors().empty());
    for (const char* name : {"song (2).mp3", "song (4).mp3", "song (5).mp3"})
        EXPECT_NEAR(ProbeAudio(dir.file(std::string("out/") + name)).duration, 3.0, 0.05) << name;
    const auto mine = ReadFileBytes(dir.file("out/song.mp3"));
    EXPECT_EQ(std::string(mine.begin(), mine.end()), "mine");
    // 8 bytes is the length of "mine too", so that file is unchanged.
    EXPECT_EQ(FileSize(dir.file("out/song (3).mp3")), 8);
    // A dot in a folder name is not an extension.
    EXPECT_EQ(NumberedPath(dir.file("v1.2/readme"), 2), dir.file("v1.2/readme (2)"));
}

TEST(BatchDriver, NumberedNameOfALongStemFitsTheFileSystem)
{
    TempDir dir;
    // 251 bytes plus ".mp3" makes 255.
    const std::string stem(251, 'x'); // with ".mp3" the longest name there is
    fs::create_directories(dir.file("in"));
    fs::create_directories(dir.file("out"));
    fs::copy_file(Fixture("stereo44k_3s.mp3"), dir.file("in/" + stem + ".mp3"));
    WriteFileBytes(dir.file("out/" + stem + ".mp3"), "taken");
    Batch b(dir.file("out"));
    b.RunRows({Mp3Row(dir.file("in/" + stem + ".mp3"))});
    EXPECT_TRUE(b.reporter.Errors().empty());
    const std::string name = NameOf(b.reporter.Destination());
    // " (2)" adds 4 bytes, so the stem is cut to 247: 247 + 4 + 4 = 255.
    EXPECT_EQ(name, std::string(247, 'x') + " (2).mp3");
    EXPECT_EQ(name.size(), 255u);
    EXPECT_NEAR(ProbeAudio(dir.file("out/" + name)).duration, 3.0, 0.05);
    // A stem of two-byte characters is never cut inside one.
    std::string e125, e123;
    for (int i = 0; i < 125; ++i)
        e125 += "\xC3\xA9";
    for (int i = 0; i < 123; ++i)
        e123 += "\xC3\xA9";
    // 125 two-byte characters are 250 bytes, and 250 + 5 (" (12)") + 4 (".mp3") = 259, 4 over 255.
    // Cutting exactly two whole characters leaves 123 characters, 246 bytes: 246 + 5 + 4 = 255.
    EXPECT_EQ(NameOf(NumberedPath(dir.file(e125 + ".mp3"), 12)), e123 + " (12).mp3");
}

TEST(BatchDriver, TwoBatchesIntoOneFolderNeverShareAName)
{
    TempDir dir;
    std::vector<FileRow> rows;
    for (int i = 0; i < 6; ++i)
        rows.push_back(Mp3Row(Fixture(i % 2 ? "mono44k_3s.mp3" : "stereo44k_3s.mp3")));
    Batch one(dir.file("out")), two(dir.file("out"));
    FileTotals totals;
    const auto tasks = BuildConversionTasks(rows, totals, one.settings, false).tasks;
    // Both batches run the same six tasks at once into one folder, one on another thread and one
    // on this one.
    std::thread other([&] { two.Run(tasks); });
    one.Run(tasks);
    other.join();
    EXPECT_TRUE(one.reporter.Errors().empty());
    EXPECT_TRUE(two.reporter.Errors().empty());
    int outputs = 0;
    for (const auto& e : fs::directory_iterator(dir.file("out"))) {
        ++outputs;
        const ProbeResult p = ProbeAudio(e.path().string(), true);
        EXPECT_EQ(p.errors, "") << e.path();
        EXPECT_NEAR(p.duration, 3.0, 0.05) << e.path();
    }
    // Twelve separate outputs that each decode to about 3 s show no two writers claimed the same
    // name or wrote into one file.
    EXPECT_EQ(outputs, 12) << "every file of both batches has an output of its own";
}

// An output damaged after it was written (a disk that lost its end, a tag
// that did not get saved) fails verification and is removed.
struct DamageCase {
    const char* name;
    const char* fixture;
    void (*damage)(const std::string& path);
    const char* why;
};
// Lets the test framework print a case by its name instead of its raw fields.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedOutput : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedOutput, FailsVerificationAndIsRemoved)
{
    const DamageCase& c = GetParam();
    TempDir dir;
    Batch b(dir.file("out"));
    // The hook is set only around this run and cleared right after, so later tests run without
    // damage.
    SetBeforeVerifyHook(c.damage);
    b.RunRows({Mp3Row(Fixture(c.fixture))});
    SetBeforeVerifyHook(nullptr);
    const auto errors = b.reporter.Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(std::regex_match(errors.front(), std::regex(c.why))) << errors.front();
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[errors.size() - 2], "Converting status: ERROR.");
    EXPECT_EQ(errors.back().rfind("Stopped at the first failed file: ", 0), 0u) << errors.back();
    const auto texts = b.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Removed the unfinished output " + b.reporter.Destination() + "."),
              texts.end());
    // An empty folder means neither the damaged output nor any temporary file remains.
    EXPECT_TRUE(fs::is_empty(dir.file("out")));
    EXPECT_FALSE(b.job.m_running);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedOutput,
    ::testing::Values(
        DamageCase{"cut_in_half",
                   "stereo44k_3s.mp3",
                   [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); },
                   R"(Verification failed: it decodes to 00:00:01\.\d\d, 00:00:03\.00 was encoded\.)"},
        DamageCase{"tag_header_lost",
                   "tagged.mp3",
                   [](const std::string& path) {
                       auto bytes = ReadFileBytes(path);
                       // With the tag's header gone, verification may fail on the tag counts or on
                       // the decoded length, and the pattern accepts either message.
                       std::fill(bytes.begin(), bytes.begin() + 3, '\0'); // "ID3" no more
                       WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
                   },
                   R"(Verification failed: (its tags hold 0 fields and 0 pictures of the \d+ fields? and 0 pictures written|it decodes to .*)\.)"}),
    [](const ::testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

// A stop that lands while the finished file is read back: the console keeps
// nothing of it; the window keeps it under its name, as after any stop.
TEST(BatchDriver, AStopDuringVerificationKeepsTheFileOnlyInTheWindow)
{
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "window" : "console");
        TempDir dir;
        Batch b(dir.file("out"));
        // The hook clears m_running at the moment the first output is about to be read back.
        SetBeforeVerifyHook([&](const std::string&) { b.job.m_running = false; });
        FileTotals totals;
        std::vector<FileRow> rows = {Mp3Row(Fixture("stereo44k_3s.mp3")), Mp3Row(Fixture("mono44k_3s.mp3"))};
        TaskList list = BuildConversionTasks(rows, totals, b.settings, false);
        // The batch is set up by hand, as Batch::Run does, so that this policy flag and the
        // outcome can be given to RunBatch.
        list.policy.keepPartialOnStop = keep;
        b.job.reporter = &b.reporter;
        b.job.m_batchSamplesTotal = list.batchSamplesTotal;
        b.job.m_running = true;
        BatchOutcome outcome;
        RunBatch(b.job, b.engine, list.tasks, 0, list.policy, &outcome);
        SetBeforeVerifyHook(nullptr);
        EXPECT_EQ(outcome.counts.converted, 0);
        // Neither counted as converted nor as failed: the stopped file lands in no count.
        EXPECT_EQ(outcome.counts.failed, 0) << "a stop is no failure";
        // No temporary file is left in either mode; only the kept output itself differs.
        EXPECT_TRUE(TempOutputsIn(dir.file("out")).empty());
        EXPECT_FALSE(FileExists(dir.file("out/mono44k_3s.mp3"))) << "no file starts after a stop";
        const std::string out = dir.file("out/stereo44k_3s.mp3");
        EXPECT_EQ(FileExists(out), keep);
        if (keep) {
            // When kept, the output must be a complete file that decodes to the full 3 s.
            const ProbeResult p = ProbeAudio(out, true);
            EXPECT_EQ(p.errors, "");
            EXPECT_NEAR(p.duration, 3.0, 0.05);
        }
    }
}

// Temporary files of a process that is gone (killed, or its pid now another
// process's) are removed; those of a running one or another machine are not.
TEST(BatchDriver, StaleTemporaryFilesOfGoneProcessesAreRemoved)
{
    TempDir dir;
    const std::string folder = dir.path() + "/";
    std::string ours;
    const int fd = CreateTempOutput(folder, ours);
    ASSERT_GE(fd, 0);
    close(fd);
    // ".wavorin.<pid>.<start>.<n>.<host>.part"
    const std::string name = NameOf(ours);
    ASSERT_TRUE(IsTempOutputName(name)) << name;
    // Dots are searched from 9, the length of ".wavorin.". a ends the pid, b the start field and c
    // the counter. The host runs from after c to before ".part", which is size - c - 1 - 5 = size
    // - c - 6 bytes.
    const size_t a = name.find('.', 9), b = name.find('.', a + 1), c = name.find('.', b + 1);
    const std::string start = name.substr(a + 1, b - a - 1), host = name.substr(c + 1, name.size() - c - 6);
    // A child that exits at once and is reaped, so its pid names no running process.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string me = std::to_string(getpid());
    // dead has the gone pid with this process's start value. reused has this process's pid with
    // another start value, so the pid is alive but belongs to another process. elsewhere has
    // another host, whose processes cannot be checked from here.
    const std::string dead = ".wavorin." + std::to_string(gone) + "." + start + ".0." + host + ".part";
    const std::string reused = ".wavorin." + me + ".1.0." + host + ".part";
    const std::string elsewhere = ".wavorin." + std::to_string(gone) + ".1.0.another-host.part";
    // Killed, not yet reaped (in a container whose first process reaps
    // nothing, for good): its pid and start still read as before.
    const pid_t zombie = fork();
    if (zombie == 0)
        _exit(0);
    std::string zombieStart;
    // /proc/<pid>/stat is polled for up to 200 tries, 10 ms apart, until the state reads Z. Fields
    // are split after the last ')' because the command name in parentheses may hold spaces. f[0]
    // is the state and f[19] the start time.
    for (int i = 0; i < 200 && zombieStart.empty(); ++i) {
        std::ifstream in("/proc/" + std::to_string(zombie) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 1));
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        if (f.size() > 19 && f[0] == "Z")
            zombieStart = f[19];
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(zombieStart.empty());
    const std::string unreaped = ".wavorin." + std::to_string(zombie) + "." + zombieStart + ".0." + host + ".part";
    for (const std::string& n : {dead, reused, elsewhere, unreaped})
        WriteFileBytes(dir.file(n), "cut");
    WriteFileBytes(dir.file("song.mp3"), "music");

    // Three are removed: dead, reused and the unreaped one. This process's own temporary file, the
    // other host's file and the non-temporary song are kept.
    EXPECT_EQ(RemoveStaleTempOutputs(folder), 3);
    // The zombie is reaped only after the removal, so the check ran while it still existed.
    waitpid(zombie, nullptr, 0);
    EXPECT_FALSE(EntryExists(dir.file(unreaped)));
    EXPECT_FALSE(EntryExists(dir.file(dead)));
    EXPECT_FALSE(EntryExists(dir.file(reused)));
    EXPECT_TRUE(EntryExists(ours)) << "this process still writes it";
    EXPECT_TRUE(EntryExists(dir.file(elsewhere))) << "only its own machine knows";
    EXPECT_TRUE(EntryExists(dir.file("song.mp3")));
    EXPECT_FALSE(IsTempOutputName("song.mp3"));
    // The pid field must be numeric, so "x" makes the name not a temporary file's.
    EXPECT_FALSE(IsTempOutputName(".wavorin.x.1.0.h.part"));
}

TEST(BatchDriver, ALinkInTheOutputFolderIsATakenNameNeverWrittenThrough)
{
    TempDir dir;
    fs::create_directories(dir.file("out"));
    // A dangling link sits at the output's name.
    fs::create_symlink(dir.file("elsewhere.mp3"), dir.file("out/stereo44k_3s.mp3"));
    Batch b(dir.file("out"));
    b.RunRows({Mp3Row(Fixture("stereo44k_3s.mp3"))});
    EXPECT_TRUE(b.reporter.Errors().empty());
    // Nothing was created at the link's target, and the link is still there as it was.
    EXPECT_FALSE(FileExists(dir.file("elsewhere.mp3")));
    EXPECT_TRUE(fs::is_symlink(dir.file("out/stereo44k_3s.mp3")));
    EXPECT_EQ(b.reporter.Destination(), dir.file("out/stereo44k_3s (2).mp3"));
    EXPECT_NEAR(ProbeAudio(dir.file("out/stereo44k_3s (2).mp3")).duration, 3.0, 0.05);
}

// A file that fails leaves nothing under its name, and the log says so.
struct FailedFileCase {
    const char* name;
    // Prepares the batch and its row; returns the expected first error's start.
    std::string (*prepare)(const TempDir& dir, Batch& b, FileRow& row);
    // What happens to the source between the list and the batch.
    void (*afterList)(const TempDir& dir) = nullptr;
};
void PrintTo(const FailedFileCase& c, std::ostream* os) { *os << c.name; }

class FailedFile : public ::testing::TestWithParam<FailedFileCase> {};

TEST_P(FailedFile, LeavesNoOutputAndSaysSo)
{
    TempDir dir;
    Batch b(dir.file("out"));
    FileRow row;
    const std::string firstError = GetParam().prepare(dir, b, row);
    {
        FileTotals totals;
        std::vector<FileRow> rows = {row};
        const auto tasks = BuildConversionTasks(rows, totals, b.settings, false).tasks;
        ASSERT_EQ(tasks.size(), 1u);
        if (GetParam().afterList)
            GetParam().afterList(dir);
        std::optional<DiskFullAfter> full;
        if (std::string(GetParam().name) == "disk_full")
            full.emplace(20000);
        b.Run(tasks);
    }
    const auto errors = b.reporter.Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front().rfind(firstError, 0), 0u) << errors.front();
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[errors.size() - 2], "Converting status: ERROR.");
    EXPECT_EQ(errors.back().rfind("Stopped at the first failed file: ", 0), 0u) << errors.back();
    const std::string dest = b.reporter.Destination();
    // EntryExists also sees a dangling link, so nothing at all may be left under the name.
    EXPECT_FALSE(EntryExists(dest)) << "nothing is left under the output's name";
    const auto texts = b.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Removed the unfinished output " + dest + "."), texts.end());
    EXPECT_TRUE(fs::is_empty(dir.file("out")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedFile,
    ::testing::Values(
        FailedFileCase{"disk_full",
                       [](const TempDir&, Batch&, FileRow& row) {
                           row = Mp3Row(Fixture("stereo44k_3s.mp3"));
                           return std::string("Output file write error");
                       }},
        FailedFileCase{"source_replaced_by_noise",
                       [](const TempDir& dir, Batch&, FileRow& row) {
                           const std::string src = dir.file("song.mp3");
                           fs::copy_file(Fixture("stereo44k_3s.mp3"), src);
                           row = Mp3Row(src);
                           // The fixed seed makes the noise the same on every run, and the noise
                           // is as long as the original file.
                           std::mt19937 gen(7);
                           std::string noise(size_t(FileSize(src)), '\0');
                           for (char& c : noise)
                               c = char(gen() & 0xFF);
                           WriteFileBytes(src, noise); // after the list read it
                           return std::string("Trouble with mpg123: ");
                       }},
        FailedFileCase{"source_gone",
                       [](const TempDir& dir, Batch&, FileRow& row) {
                           row = Mp3Row(dir.file("gone.mp3"));
                           // The empty file makes the list accept the row; afterList removes it
                           // before the batch runs.
                           WriteFileBytes(dir.file("gone.mp3"), "");
                           return std::string("File Error: ");
                       },
                       [](const TempDir& dir) { fs::remove(dir.file("gone.mp3")); }},
        FailedFileCase{"wma_cut_in_the_audio",
                       [](const TempDir& dir, Batch& b, FileRow& row) {
                           const std::string src = dir.file("cut.wma");
                           const auto bytes = ReadFileBytes(Fixture("stereo44k_3s.wma"));
                           // Half of a WMA fixture, cut in the middle of its audio.
                           WriteFileBytes(src, std::string(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));
                           row = AudioRow(src, AudioFormat::Wma, 44100, 2, 3.0);
                           // Format 3 and profile 47, from the loaded profile file, make the
                           // output WMA, so the WMA writer is ready and only decoding the cut
                           // source can fail.
                           b.settings.OutputFormat = 3;
                           WmaWriter(b.engine.formats).LoadProfileFile(WAVORIN_PROFILE_SOURCE);
                           WmaWriter(b.engine.formats).SelectProfile(47);
                           return std::string("An error occurred while decoding ");
                       }}),
    [](const ::testing::TestParamInfo<FailedFileCase>& i) { return std::string(i.param.name); });

// The WMA profile comes with each task, whatever the writer had selected
// before (the window's summary once chose it as a side effect).
TEST(BatchDriver, EachTaskEncodesWithTheProfileItCarries)
{
    TempDir dir;
    Batch b(dir.file("out"));
    WmaWriter(b.engine.formats).LoadProfileFile(WAVORIN_PROFILE_SOURCE);
    // The writer is left on a different profile beforehand; the probe must still see the task's
    // profile.
    WmaWriter(b.engine.formats).SelectProfile(47); // 128 kbit/s at 44100 Hz
    b.settings.OutputFormat = 3;
    b.settings.Profile = 30; // 24 kbit/s at 32000 Hz
    b.RunRows({AudioRow(Fixture("stereo44k_3s.mp3"), AudioFormat::Mp3, 44100, 2, 3.0)});
    const ProbeResult p = ProbeAudio(dir.file("out/stereo44k_3s.wma"), true);
    EXPECT_EQ(p.codec, "wmav2");
    EXPECT_EQ(p.sampleRate, 32000);
    // 24 kbit/s, with room for the container's overhead, and the 32000 Hz rate come only from
    // profile 30.
    EXPECT_NEAR(double(p.bitRate), 24000.0, 4000.0);
    EXPECT_NEAR(p.duration, 3.0, 0.1);
}

TEST(BatchDriver, ACancelledFileKeepsWhatItWrote)
{
    TempDir dir;
    Batch b(dir.file("out"));
    FileTotals totals;
    // A 120 s source leaves enough time to stop the file while it is being written.
    std::vector<FileRow> rows = {AudioRow(Fixture("stereo44k_120s.mp3"), AudioFormat::Mp3, 44100, 2, 120)};
    const auto tasks = BuildConversionTasks(rows, totals, b.settings, false).tasks;
    const std::string out = dir.file("out/stereo44k_120s.mp3");
    std::thread stopper([&] {
        // The stop comes only once more than 100000 bytes have been written, so the file is truly
        // under way.
        WaitUntil([&] { return FileSize(out) > 100000; }, 30000);
        b.job.m_running = false;
    });
    b.Run(tasks);
    stopper.join();
    const ProbeResult p = ProbeAudio(out, true);
    EXPECT_EQ(p.errors, "");
    EXPECT_GT(p.duration, 1.0);
    // With Run's default policy, the cut-short file decodes without errors, holds more than 1 s,
    // and is never logged as removed.
    for (const auto& t : b.Texts())
        EXPECT_EQ(t.find("Removed"), std::string::npos) << t;
}

} // namespace
