// The batch runner both front ends use: start, stop with bounded waits, and
// threads that outlive their runner handed to the next batch.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <algorithm>

#include "TestSupport.h"
#include "batch/BatchRunner.h"
#include "batch/TaskBuilder.h"
#include "engine/EngineObjects.h"
#include "settings/AppSettings.h"

namespace {

using Clock = std::chrono::steady_clock;

TaskList Tasks(const AppSettings& settings, std::vector<FileRow> rows)
{
    FileTotals totals;
    return BuildConversionTasks(rows, totals, settings, false);
}

FileRow Mp3Row(const std::string& path, double seconds) { return AudioRow(path, AudioFormat::Mp3, 44100, 2, seconds); }

struct RunnerTest : ::testing::Test {
    TempDir dir;
    AppSettings settings;
    EngineObjects engine;
    std::shared_ptr<RecordingReporter> reporter = std::make_shared<RecordingReporter>();

    RunnerTest() { settings.DesDir = dir.file("out") + "/"; }
};

TEST_F(RunnerTest, RunsTheBatchToItsEnd)
{
    BatchRunner runner(engine, reporter);
    runner.Start(Tasks(settings, {Mp3Row(Fixture("stereo44k_3s.mp3"), 3)}), 0);
    ASSERT_TRUE(WaitUntil([&] { return runner.Finished(); }, 60000));
    runner.Join();
    EXPECT_TRUE(runner.Running()) << "a batch that ran to its end keeps its running flag";
    EXPECT_TRUE(reporter->HasFinished());
    EXPECT_NEAR(ProbeAudio(dir.file("out/stereo44k_3s.mp3")).duration, 3.0, 0.05);
}

// A stop closes the file being written. The progress window keeps it,
// playable, under its name and says how much of it there is; otherwise
// nothing of it stays, not even its temporary file.
class RunnerStop : public RunnerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RunnerStop, EndsEveryThreadAndKeepsThePartialFileOnlyWhenAsked)
{
    const bool keep = GetParam();
    BatchRunner runner(engine, reporter);
    TaskList list =
        Tasks(settings, {Mp3Row(Fixture("stereo44k_120s.mp3"), 120), Mp3Row(Fixture("stereo44k_3s.mp3"), 3)});
    list.policy.keepPartialOnStop = keep;
    runner.Start(std::move(list), 0);
    const std::string out = dir.file("out/stereo44k_120s.mp3");
    ASSERT_TRUE(WaitUntil([&] { return TempOutputBytes(dir.file("out")) > 100000; }, 30000));
    EXPECT_FALSE(FileExists(out)) << "an unfinished file never has its name";
    runner.Stop();
    EXPECT_TRUE(runner.WaitForThreads(3000));
    EXPECT_TRUE(runner.Finished());
    EXPECT_FALSE(reporter->HasFinished());
    EXPECT_TRUE(TempOutputsIn(dir.file("out")).empty());
    EXPECT_FALSE(FileExists(dir.file("out/stereo44k_3s.mp3"))) << "no file starts after a stop";
    const auto texts = reporter->Logs();
    const auto said = [&](const std::regex& line) {
        return std::any_of(texts.begin(), texts.end(), [&](const LogLine& l) { return std::regex_match(l.text, line); });
    };
    if (!keep) {
        EXPECT_FALSE(FileExists(out));
        EXPECT_TRUE(said(std::regex("Removed the unfinished output " + out + "\\.")));
        return;
    }
    const ProbeResult probe = ProbeAudio(out, true);
    EXPECT_EQ(probe.errors, "");
    EXPECT_GT(probe.duration, 1.0);
    EXPECT_LT(probe.duration, 119.0);
    EXPECT_TRUE(said(std::regex("Stopped: kept the partial output " + out + R"( \(00:00:\d\d of 00:02:00\)\.)")));
}

INSTANTIATE_TEST_SUITE_P(Both, RunnerStop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "kept" : "removed"; });

// Stands for a thread stuck inside a library call: the first log line of a
// file blocks until the test lets it go.
class BlockingReporter : public RecordingReporter {
public:
    void Log(const std::string& text, LogStatus status) override
    {
        RecordingReporter::Log(text, status);
        if (text != "Start a new converting task.")
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_blocked = true;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_released; });
    }
    bool WaitBlocked()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(30), [this] { return m_blocked; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_blocked = false, m_released = false;
};

TEST_F(RunnerTest, AThreadThatOutlivesItsRunnerIsJoinedLater)
{
    auto blocking = std::make_shared<BlockingReporter>();
    auto runner = std::make_unique<BatchRunner>(engine, blocking);
    runner->Start(Tasks(settings, {Mp3Row(Fixture("stereo44k_3s.mp3"), 3)}), 0);
    if (!blocking->WaitBlocked()) {
        blocking->Release();
        FAIL() << "the batch never logged its first file";
    }
    // A stop waits once, a bounded while; the runner then goes at once.
    runner->Stop();
    auto before = Clock::now();
    EXPECT_FALSE(runner->WaitForThreads(BatchRunner::kStopWaitMs));
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(BatchRunner::kStopWaitMs + 500));
    before = Clock::now();
    runner.reset();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(200)) << "no second wait";
    blocking->Release();
    WaitForLingeringBatch();
    // The batch went on as far as a stopped batch goes, and never finished.
    const auto logs = blocking->Logs();
    ASSERT_FALSE(logs.empty());
    EXPECT_FALSE(blocking->HasFinished());
    EXPECT_EQ(logs.back().text, "Converting status: ERROR.");
}

} // namespace
