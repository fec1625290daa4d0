// Files converted side by side: names, log order, keep-going and stops as a
// user of the batch runner sees them.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "batch/BatchDriver.h"
#include "batch/BatchRunner.h"
#include "batch/TaskBuilder.h"
#include "engine/EngineObjects.h"
#include "settings/AppSettings.h"

namespace fs = std::filesystem;

namespace {

// The separator line between files in the log. Blocks() cuts the log only at lines exactly equal
// to this text, so a separator of any other length would leave one block holding the whole log.
const std::string kDashes(99, '-');

// Each test gets its own temporary folder, settings, engine and recording reporter. Nothing
// carries over between tests, so output names such as "song (2).mp3" depend only on that test's
// own rows.
struct ParallelTest : ::testing::Test {
    TempDir dir;
    AppSettings settings;
    EngineObjects engine;
    // Held through a shared pointer because the runner is given this same reporter; the test reads
    // its logs, announcements, progress and errors after the run.
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();

    // Every output goes under dir/out. The tests build their expected names as dir.file("out/...")
    // to match, so this path and those strings must change together.
    ParallelTest() { settings.DesDir = dir.file("out") + "/"; }

    // The totals are built and then thrown away; only the returned task list is used.
    TaskList Tasks(std::vector<FileRow> rows)
    {
        FileTotals totals;
        return BuildConversionTasks(rows, totals, settings, false);
    }

    // Runs the batch on `workers` workers to its end.
    BatchOutcome Run(BatchRunner& runner, TaskList list, unsigned workers)
    {
        // SetWorkers returns the number of workers it set up, and the check makes sure the batch
        // really runs side by side. The factory gives each worker an EngineObjects of its own.
        EXPECT_EQ(runner.SetWorkers(workers, [] { return std::make_unique<EngineObjects>(); }), workers);
        runner.Start(std::move(list), 0);
        // EXPECT rather than ASSERT, so that Join still runs and no worker thread outlives the
        // fixture when the two-minute wait runs out.
        EXPECT_TRUE(WaitUntil([&] { return runner.Finished(); }, 120000));
        // Joined before Outcome is read, so every worker has ended and the outcome can no longer
        // change.
        runner.Join();
        return runner.Outcome();
    }

    // The log cut at its separators: one block per file, then the end.
    std::vector<std::vector<std::string>> Blocks() const
    {
        // Lines before the first separator are dropped, and each separator opens a new block. For
        // example, the lines A, sep, B, C, sep, D give {{B, C}, {D}}, and the last block holds the
        // batch total.
        std::vector<std::vector<std::string>> blocks;
        for (const LogLine& l : reporter->Logs()) {
            if (l.text == kDashes)
                blocks.emplace_back();
            else if (!blocks.empty())
                blocks.back().push_back(l.text);
        }
        return blocks;
    }
};

// The channel count comes from the path. "in/1/mono/song.mp3" gives 1 channel and any path without
// "mono" gives 2, both at 44100 Hz for 3 seconds.
FileRow Mp3Row(const std::string& path)
{
    return AudioRow(path, AudioFormat::Mp3, 44100, path.find("mono") != std::string::npos ? 1 : 2, 3.0);
}

// Copies of the fixture under new names, so that every source is its own file.
std::string CopyOf(const TempDir& dir, const std::string& fixture, const std::string& as)
{
    // The parent folders are made first because copy_file does not create them. Its default
    // options report an error if the target already exists, so each "as" name may be used only
    // once per test.
    fs::create_directories(fs::path(dir.file(as)).parent_path());
    fs::copy_file(Fixture(fixture), dir.file(as));
    return dir.file(as);
}

TEST_F(ParallelTest, NamesAndLogLinesFollowTheTaskOrder)
{
    // Eight sources that all want one output name: the numbers must go in
    // task order, as on one worker, whichever worker gets there first.
    std::vector<FileRow> rows;
    for (int i = 0; i < 8; ++i) {
        // Sources 1, 4 and 7 are mono and the rest stereo. An output numbered out of task order
        // would then show the wrong channel count.
        const bool mono = i % 3 == 1;
        // Each source sits in its own folder but is named song.mp3, so all eight ask for
        // out/song.mp3.
        rows.push_back(Mp3Row(CopyOf(dir, mono ? "mono44k_3s.mp3" : "stereo44k_3s.mp3",
                                     "in/" + std::to_string(i) + (mono ? "/mono" : "/stereo") + "/song.mp3")));
    }
    BatchRunner runner(engine, reporter);
    // Three workers for eight files, so several files convert at once and can finish in any order.
    const BatchOutcome outcome = Run(runner, Tasks(rows), 3);
    EXPECT_EQ(outcome.counts.converted, 8);
    EXPECT_TRUE(reporter->HasFinished());

    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 9u) << "eight files and the total";
    for (int i = 0; i < 8; ++i) {
        // Task 0 keeps the plain name and task i gets "(i+1)". Task 1 becomes "song (2).mp3" and
        // task 7 becomes "song (8).mp3".
        const std::string out = dir.file(i ? "out/song (" + std::to_string(i + 1) + ").mp3" : "out/song.mp3");
        const std::string src = rows[size_t(i)].FilePath();
        // Matching channel counts tie each numbered output to the source at the same task
        // position.
        EXPECT_EQ(ProbeAudio(out).channels, int(rows[size_t(i)].info.channels)) << out;
        // Each file's lines together, in the order one worker writes them.
        const auto& b = blocks[size_t(i)];
        // The six lines of one file must sit in one block, with no lines from another worker mixed
        // in.
        ASSERT_EQ(b.size(), 6u) << i;
        EXPECT_EQ(b[0], "Start a new converting task.");
        EXPECT_EQ(b[1], "Source:  " + src + ".");
        EXPECT_EQ(b[2], "Destination: " + out + ".");
        EXPECT_EQ(b[3], "Verified: 00:00:03.00, 0 tag fields, 0 pictures.");
        // rfind from position 0 is a prefix test; the elapsed time differs from run to run.
        EXPECT_EQ(b[4].rfind("Time elapsed ", 0), 0u) << b[4];
        EXPECT_EQ(b[5], "Converting status: OK.");
    }
    // The ninth block opens with the batch's total time.
    EXPECT_EQ(blocks[8].at(0).rfind("Total time elapsed ", 0), 0u);
    std::vector<std::string> expected;
    for (int i = 1; i <= 8; ++i)
        expected.push_back(std::to_string(i) + "/8");
    // The announcements count from 1/8 to 8/8 in order, whichever worker ends a file first.
    EXPECT_EQ(reporter->Announced(), expected);
}

// A WMA file cut in its audio: it reads as a row and fails as it converts.
std::string CutWma(const TempDir& dir, const std::string& as)
{
    // Only the first half of the file is kept. The cast to long keeps the iterator arithmetic
    // signed.
    const auto bytes = ReadFileBytes(Fixture("stereo44k_3s.wma"));
    WriteFileBytes(dir.file(as), std::string(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));
    return dir.file(as);
}

// name gives the test instance its name; stopOnFailure goes into the settings before the tasks are
// built.
struct FailureCase {
    const char* name;
    bool stopOnFailure;
};
// Lets gtest print a case by its name instead of as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailedFiles : public ParallelTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedFiles, StopTheBatchOrAreNamedAtTheEnd)
{
    settings.StopOnFailure = GetParam().stopOnFailure;
    fs::create_directories(dir.file("in"));
    // The two cut files sit at positions 2 and 4, each with good files on both sides.
    const std::vector<std::string> names = {"a", "b", "bad1", "c", "bad2", "d", "e", "f"};
    std::vector<FileRow> rows;
    for (const std::string& n : names) {
        // rfind from position 0 is a prefix test for "bad".
        if (n.rfind("bad", 0) == 0)
            rows.push_back(AudioRow(CutWma(dir, "in/" + n + ".wma"), AudioFormat::Wma, 44100, 2, 3.0));
        else
            rows.push_back(Mp3Row(CopyOf(dir, "stereo44k_3s.mp3", "in/" + n + ".mp3")));
    }
    BatchRunner runner(engine, reporter);
    // Two workers, so a bad file can convert beside another file.
    const BatchOutcome outcome = Run(runner, Tasks(rows), 2);

    if (GetParam().stopOnFailure) {
        // bad1 and bad2 may convert side by side: whichever fails first
        // stops the batch, and the other fails on its own or is stopped.
        ASSERT_FALSE(outcome.failed.empty());
        // Whatever failed must be one of the two cut files, and it left no output under its own
        // name.
        for (const std::string& failed : outcome.failed) {
            EXPECT_TRUE(failed == dir.file("in/bad1.wma") || failed == dir.file("in/bad2.wma")) << failed;
            EXPECT_FALSE(FileExists(dir.file("out/" + fs::path(failed).stem().string() + ".mp3"))) << failed;
        }
        EXPECT_FALSE(runner.Running());
        // A stopped batch never reports that it finished.
        EXPECT_FALSE(reporter->HasFinished());
        for (const char* n : {"d", "e", "f"})
            EXPECT_FALSE(FileExists(dir.file(std::string("out/") + n + ".mp3")))
                << "nothing starts after the failed file and its neighbour";
        // Some tasks were never done, so the outcome shows that the batch ended early.
        EXPECT_GT(outcome.counts.notDone, 0);
        return;
    }
    EXPECT_FALSE(FileExists(dir.file("out/bad1.mp3")));
    EXPECT_FALSE(FileExists(dir.file("out/bad2.mp3")));
    // Both failures are listed in task order, bad1 before bad2.
    EXPECT_EQ(outcome.failed, (std::vector<std::string>{dir.file("in/bad1.wma"), dir.file("in/bad2.wma")}));
    EXPECT_EQ(outcome.counts.converted, 6);
    ASSERT_FALSE(reporter->Progress().empty());
    // The batch total reaches about 100 % because the failed files count toward the work done.
    EXPECT_NEAR(reporter->Progress().back().total, 100.0f, 1.0f) << "failed files count as done for the batch";
    EXPECT_TRUE(runner.Running());
    EXPECT_TRUE(reporter->HasFinished());
    for (const char* n : {"a", "b", "c", "d", "e", "f"}) {
        const ProbeResult p = ProbeAudio(dir.file(std::string("out/") + n + ".mp3"), true);
        EXPECT_NEAR(p.duration, 3.0, 0.05) << n;
        EXPECT_EQ(p.errors, "") << n;
    }
    // The summary names both failed files, as errors.
    const auto errors = reporter->Errors();
    // Each failed source must appear as its own "Failed: " error line.
    for (const char* n : {"bad1", "bad2"})
        EXPECT_NE(std::find(errors.begin(), errors.end(), "Failed: " + dir.file(std::string("in/") + n + ".wma")),
                  errors.end())
            << n;
}

// The third argument names each instance after its case, for example
// Table/FailedFiles.StopTheBatchOrAreNamedAtTheEnd/keep_going.
INSTANTIATE_TEST_SUITE_P(Table, FailedFiles,
                         ::testing::Values(FailureCase{"stop_at_the_first", true}, FailureCase{"keep_going", false}),
                         [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

// One file at a time, yet the finished file is read back while the next one
// converts; a failed check still fails its file, and stops the one beside it
// unless the batch goes on.
struct CheckCase {
    // Used as the instance name.
    const char* name;
    // When set, the hook halves the first output before it is read back, so its check fails.
    bool damage;
    // Copied into settings.StopOnFailure before the tasks are built.
    bool stopOnFailure;
};
// Lets gtest print a case by its name instead of as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckBeside : public ParallelTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckBeside, TheNextFileConvertsWhileTheLastIsReadBack)
{
    // A reference to the case's parameter, shared by the hook below.
    const CheckCase& c = GetParam();
    settings.StopOnFailure = c.stopOnFailure;
    const std::string out = dir.file("out");
    // A 3-second file and then a 120-second one. The second file is still converting while the
    // first is held in the hook.
    const std::vector<FileRow> rows = {
        Mp3Row(CopyOf(dir, "stereo44k_3s.mp3", "in/a.mp3")),
        AudioRow(CopyOf(dir, "stereo44k_120s.mp3", "in/b.mp3"), AudioFormat::Mp3, 44100, 2, 120)};
    // first lets the hook act on one call only; beside records whether the second file's temporary
    // output grew during that call.
    std::atomic<bool> first{true}, beside{false};
    // The hook receives the path of the output about to be read back. It may run on a thread other
    // than the test's, hence the atomics.
    SetBeforeVerifyHook([&](const std::string& path) {
        // exchange returns true only once, so every later call returns at once.
        if (!first.exchange(false))
            return;
        // The second file's temporary output grows while this one waits.
        beside = WaitUntil(
            [&] {
                // Looks for a non-empty ".part" file other than the one being checked, which is
                // the second task already writing.
                for (const auto& e : fs::directory_iterator(out))
                    if (e.path() != path && e.path().extension() == ".part" && fs::file_size(e.path()) > 0)
                        return true;
                return false;
            },
            20000);
        // Cutting the finished output to half its size makes its read-back fail.
        if (c.damage)
            fs::resize_file(path, fs::file_size(path) / 2);
    });
    BatchRunner runner(engine, reporter);
    // One worker, so any overlap comes from the read-back running beside the next conversion, not
    // from a second worker.
    const BatchOutcome outcome = Run(runner, Tasks(rows), 1);
    // Cleared right away, because the hook captures this test's locals by reference and would
    // dangle in later tests.
    SetBeforeVerifyHook(nullptr);

    EXPECT_TRUE(beside) << "the second file started before the first was read back";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out))
        names.push_back(e.path().filename().string());
    // Sorted because directory_iterator gives entries in no set order.
    std::sort(names.begin(), names.end());
    const auto blocks = Blocks();
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].at(1), "Source:  " + rows[0].FilePath() + ".") << "the first file's lines come first";
    if (!c.damage) {
        EXPECT_EQ(outcome.counts.converted, 2);
        EXPECT_EQ(names, (std::vector<std::string>{"a.mp3", "b.mp3"}));
        EXPECT_NEAR(ProbeAudio(dir.file("out/b.mp3")).duration, 120.0, 0.1);
        return;
    }
    // Only the damaged first file is listed as failed; a stopped second file is not listed.
    EXPECT_EQ(outcome.failed, std::vector<std::string>{rows[0].FilePath()});
    // With stop on failure, the failed check also stops b. No output and no temporary file remain.
    if (c.stopOnFailure) {
        EXPECT_EQ(outcome.counts.converted, 0);
        EXPECT_EQ(names, std::vector<std::string>{}) << "neither a final name nor a temporary file is left";
    } else {
        // When the batch goes on, b finishes in full beside the failed check.
        EXPECT_EQ(outcome.counts.converted, 1);
        EXPECT_EQ(names, std::vector<std::string>{"b.mp3"});
        EXPECT_NEAR(ProbeAudio(dir.file("out/b.mp3")).duration, 120.0, 0.1);
    }
}

// Three cases: no damage, damage with stop, and damage with keep-going. The case names become the
// instance names.
INSTANTIATE_TEST_SUITE_P(Table, CheckBeside,
                         ::testing::Values(CheckCase{"both_verified", false, true},
                                           CheckCase{"failed_check_stops_the_next", true, true},
                                           CheckCase{"failed_check_and_keep_going", true, false}),
                         [](const ::testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.name); });

// A file already encoded and being read back when the next one fails is
// checked and named: only files still being encoded stop with the failure.
TEST_F(ParallelTest, AFileBeingCheckedWhenTheNextFailsIsKept)
{
    // The second file's failure would stop the batch, and the test checks that it does not cost
    // the first file.
    settings.StopOnFailure = true;
    const std::string good = CopyOf(dir, "stereo44k_3s.mp3", "in/a.mp3"), bad = dir.file("in/b.mp3");
    // 20000 bytes of one repeated value, which the test expects to fail conversion.
    WriteFileBytes(bad, std::string(20000, '\x55'));
    const std::vector<FileRow> rows = {Mp3Row(good), Mp3Row(bad)};
    // Makes the first read-back, of a.mp3, wait one second so that b fails meanwhile.
    std::atomic<bool> first{true};
    SetBeforeVerifyHook([&](const std::string&) {
        if (first.exchange(false))
            std::this_thread::sleep_for(std::chrono::seconds(1)); // the next file fails meanwhile
    });
    BatchRunner runner(engine, reporter);
    const BatchOutcome outcome = Run(runner, Tasks(rows), 1);
    SetBeforeVerifyHook(nullptr);

    // a still counts as converted and b alone is listed as failed.
    EXPECT_EQ(outcome.counts.converted, 1);
    EXPECT_EQ(outcome.failed, std::vector<std::string>{bad});
    // a.mp3 keeps its full 3 seconds: the failure did not cut or remove it.
    EXPECT_NEAR(ProbeAudio(dir.file("out/a.mp3"), true).duration, 3.0, 0.1);
    // Neither task leaves a temporary output behind.
    EXPECT_TRUE(TempOutputsIn(dir.file("out")).empty());
}

// The parameter is how many milliseconds to wait before the stop. A negative value means waiting
// until out/long1.mp3 grows past 50000 bytes.
class StopWhileParallel : public ParallelTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopWhileParallel, EndsEveryWorkerAndLeavesOnlyTheFilesBeingWritten)
{
    const int waitMs = GetParam();
    std::vector<FileRow> rows;
    // Four 120-second files, so no file can finish before the stop.
    for (int i = 0; i < 4; ++i)
        rows.push_back(AudioRow(CopyOf(dir, "stereo44k_120s.mp3", "in/long" + std::to_string(i) + ".mp3"),
                                AudioFormat::Mp3, 44100, 2, 120));
    BatchRunner runner(engine, reporter);
    // ASSERT, so the test goes no further if two workers could not be set up.
    ASSERT_EQ(runner.SetWorkers(2, [] { return std::make_unique<EngineObjects>(); }), 2u);
    runner.Start(Tasks(rows), 0);
    // Waits at most 30 seconds, and the stop follows whether or not the size was reached.
    if (waitMs < 0)
        WaitUntil([&] { return FileSize(dir.file("out/long1.mp3")) > 50000; }, 30000);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    runner.Stop();
    // kStopWaitMs bounds the wait, so a worker stuck past it fails this check instead of hanging
    // the test.
    EXPECT_TRUE(runner.WaitForThreads(BatchRunner::kStopWaitMs)) << "every worker ends within the stop's wait";
    runner.Join();
    EXPECT_TRUE(runner.Outcome().counts.stopped);
    EXPECT_FALSE(reporter->HasFinished());

    int outputs = 0;
    for (int i = 0; i < 4; ++i) {
        const std::string out = dir.file("out/long" + std::to_string(i) + ".mp3");
        if (!FileExists(out))
            continue;
        ++outputs;
        // An empty file is counted but not probed; any file with content must decode without
        // errors.
        if (FileSize(out) > 0) {
            EXPECT_EQ(ProbeAudio(out, true).errors, "") << out;
        }
    }
    // At most the two files the two workers were writing remain. Tasks 2 and 3 never started.
    EXPECT_LE(outputs, 2) << "only the two files being written are there";
    EXPECT_FALSE(FileExists(dir.file("out/long2.mp3")));
}

// At once, as the first files start, and when both workers are writing.
INSTANTIATE_TEST_SUITE_P(Moments, StopWhileParallel, ::testing::Values(0, 30, -1),
                         [](const ::testing::TestParamInfo<int>& i) {
                             // Instance names are "after_0ms", "after_30ms" and "both_writing" for
                             // -1.
                             return i.param < 0 ? std::string("both_writing")
                                                : "after_" + std::to_string(i.param) + "ms";
                         });

} // namespace

namespace {

// Two albums converted three files at a time: each album is finished once,
// by whichever worker ends its last file, and every output of it carries
// the same album gain.
TEST_F(ParallelTest, AlbumsFinishOnceWhateverWorkerEndsThem)
{
    // Failures do not stop the batch, loudness tags are set to 2, and folders are not mirrored,
    // which gives the flat names out/A1.mp3 to out/B3.mp3 below.
    settings.StopOnFailure = 0;
    settings.LoudnessTags = 2;
    settings.MirrorFolders = 0;
    std::vector<FileRow> rows;
    // Track 2 of each album comes from the quiet fixture, so each album mixes two loudness levels.
    for (const char* album : {"A", "B"})
        for (const char* name : {"1", "2", "3"})
            rows.push_back(Mp3Row(CopyOf(dir, name[0] == '2' ? "quiet44k_3s.mp3" : "stereo44k_3s.mp3",
                                         std::string("in/") + album + "/" + album + name + ".mp3")));
    BatchRunner runner(engine, reporter);
    // Three workers for six files, so one album's files can end on different workers.
    const BatchOutcome outcome = Run(runner, Tasks(rows), 3);
    EXPECT_EQ(outcome.counts.converted, 6);
    std::vector<std::string> albums;
    for (const LogLine& l : reporter->Logs())
        if (l.text.rfind("Album ", 0) == 0)
            albums.push_back(l.text);
    // Counts the log lines starting with "Album ": there must be exactly one per album.
    ASSERT_EQ(albums.size(), 2u) << "each album finished once";
    for (const char* album : {"A", "B"})
        for (const char* name : {"1", "2", "3"}) {
            const std::string out = dir.file(std::string("out/") + album + name + ".mp3");
            // Each output has an album gain other than "-" and the same value as track 1 of its
            // album.
            EXPECT_NE(MutagenValues(out, "TXXX:REPLAYGAIN_ALBUM_GAIN"), "-") << out;
            EXPECT_EQ(MutagenValues(out, "TXXX:REPLAYGAIN_ALBUM_GAIN"),
                      MutagenValues(dir.file(std::string("out/") + album + "1.mp3"), "TXXX:REPLAYGAIN_ALBUM_GAIN"));
        }
    // No temporary outputs remain after the albums are finished.
    EXPECT_TRUE(TempOutputsIn(dir.file("out")).empty());
}

} // namespace
