#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "TestSupport.h"
#include "batch/BatchDriver.h"
#include "batch/TaskBuilder.h"
#include "engine/ConvJob.h"
#include "engine/EngineObjects.h"
#include "settings/AppSettings.h"

namespace fs = std::filesystem;

namespace {

const std::string kDashes(99, '-');

// A 3 s MP3 fixture (or a file standing in for one) as a list row.
FileRow Mp3Row(const std::string& path)
{
    return AudioRow(path, AudioFormat::Mp3, 44100, path.find("mono") != std::string::npos ? 1 : 2, 3.0);
}

// One batch as the window runs it: tasks from rows, then RunBatch.
struct Batch {
    AppSettings settings;
    EngineObjects engine;
    RecordingReporter reporter;
    ConvJob job;

    explicit Batch(const std::string& outDir) { settings.DesDir = outDir + "/"; }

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
    ASSERT_EQ(logs.size(), 6u); // the finished line is the window's own
    EXPECT_EQ(logs[0].text, kDashes);
    EXPECT_EQ(logs[1].text, "Start a new converting task.");
    EXPECT_EQ(logs[2].text, "Source:  " + Fixture("stereo44k_3s.mp3") + ".");
    EXPECT_EQ(logs[3].text, "Destination: " + dest + ".");
    EXPECT_TRUE(std::regex_match(logs[4].text, std::regex(R"(Time elapsed \d+\.\d\d secs, speed \d+\.\d\dx\.)")))
        << logs[4].text;
    EXPECT_EQ(logs[5].text, "Converting status: OK.");
    for (const auto& l : logs)
        EXPECT_EQ(l.status, LogStatus::Info) << l.text;
    EXPECT_TRUE(b.reporter.HasFinished());
    EXPECT_EQ(b.reporter.Announced(), std::vector<std::string>{"1/1"});
    EXPECT_EQ(b.reporter.Source(), Fixture("stereo44k_3s.mp3"));
    EXPECT_EQ(b.reporter.Destination(), dest);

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
        EXPECT_EQ(t.find("mono44k_3s"), std::string::npos) << "the third task must not start";
    }
    EXPECT_EQ(starts, 2);
    const auto errors = b.reporter.Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("File Error: " + dir.file("missing.mp3"), 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "Converting status: ERROR.");
    EXPECT_EQ(texts.back(), "Converting status: ERROR.");
    EXPECT_FALSE(b.reporter.HasFinished());
    EXPECT_FALSE(b.job.m_running);
    EXPECT_TRUE(FileExists(dir.file("out/stereo44k_3s.mp3")));
    EXPECT_FALSE(FileExists(dir.file("out/mono44k_3s.mp3")));
    EXPECT_EQ(b.reporter.Announced().back(), "2/3");
}

TEST(BatchDriver, SeveralTasksEndWithTheTotalLine)
{
    TempDir dir;
    Batch b(dir.file("out"));
    b.RunRows({Mp3Row(Fixture("stereo44k_3s.mp3")), Mp3Row(Fixture("mono44k_3s.mp3"))});
    const auto texts = b.Texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[texts.size() - 2], kDashes);
    EXPECT_TRUE(
        std::regex_match(texts.back(), std::regex(R"(Total time elapsed \d+\.\d\d secs, overall speed \d+\.\d\dx\.)")))
        << texts.back();
    EXPECT_TRUE(b.reporter.HasFinished());
    EXPECT_EQ(b.reporter.Announced(), (std::vector<std::string>{"1/2", "2/2"}));
    EXPECT_NEAR(b.job.m_batchSeconds.load(), 6.0f, 0.1f);
}

TEST(BatchDriver, RepeatedRunsNumberTheOutputs)
{
    TempDir dir;
    WriteFileBytes(dir.file("out/notes.txt"), "");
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
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "my notes, not audio");
    EXPECT_EQ(ProbeAudio(dir.file("out/stereo44k_3s (2).mp3")).codec, "mp3");
    EXPECT_EQ(b.reporter.Destination(), dir.file("out/stereo44k_3s (2).mp3"));
}

TEST(BatchDriver, OutputFolderThatCannotBeCreatedStopsEverything)
{
    TempDir dir;
    WriteFileBytes(dir.file("blocker"), "a file where a folder should be");
    Batch b(dir.file("blocker/sub"));
    b.RunRows({Mp3Row(Fixture("stereo44k_3s.mp3")), Mp3Row(Fixture("mono44k_3s.mp3"))});
    const auto logs = b.reporter.Logs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].text, kDashes);
    EXPECT_EQ(logs[1].text, "Fail to create folder " + dir.file("blocker/sub") + " !");
    EXPECT_EQ(logs[1].status, LogStatus::Error);
    EXPECT_FALSE(b.reporter.HasFinished());
    EXPECT_FALSE(b.job.m_running);
}

TEST(BatchDriver, MakeUniquePathCountsUp)
{
    TempDir dir;
    const std::string song = dir.file("song.mp3");
    EXPECT_EQ(MakeUniquePath(song), dir.file("song (2).mp3"));
    WriteFileBytes(dir.file("song (2).mp3"), "");
    WriteFileBytes(dir.file("song (3).mp3"), "");
    EXPECT_EQ(MakeUniquePath(song), dir.file("song (4).mp3"));
    // A dot in a folder name is not an extension.
    EXPECT_EQ(MakeUniquePath(dir.file("v1.2/readme")), dir.file("v1.2/readme (2)"));
}

} // namespace
