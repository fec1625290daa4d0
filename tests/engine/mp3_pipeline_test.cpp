/*
 * Runs MP3-to-MP3 conversions of fixture files through the Pipeline harness and checks what comes
 * out. Each test builds a task with Mp3ToMp3, changes a field of it or the job when needed, and
 * runs or starts the Pipeline. It then inspects the output file through ProbeAudio and the frame
 * reader, the reporter's errors and progress, and the job's flags. Parameter tables cover the
 * channel-mode rule and the error line of each source or output failure. Other tests cancel or
 * pause the job by setting its flags from the test thread while the run goes on.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sys/stat.h>
#include <thread>

#include "PipelineHarness.h"
#include "base/Types.h"
#include "engine/RingBuffer.h"
#include "engine/mp3/BladeEncoder.h"

namespace {

using namespace std::chrono_literals;

CConversionTask Mp3ToMp3(const std::string& src, int rate, int ch, const std::string& out, int outCh, double seconds)
{
    // Input and output rates are always the same here; only the channel count may change.
    return MakeTask(src, AudioFormat::Mp3, rate, ch, out, AudioFormat::Mp3, rate, outCh, seconds);
}

TEST(Mp3Pipeline, DefaultsGiveConstant128kWithInfoHeader)
{
    TempDir dir;
    Pipeline p;
    const std::string out = dir.file("out.mp3");
    ASSERT_TRUE(p.Run(Mp3ToMp3(Fixture("stereo44k_3s.mp3"), 44100, 2, out, 2, 3.0)));

    EXPECT_TRUE(p.convertResult);
    // A normal finish leaves m_running set, while the failing runs below end with it cleared.
    EXPECT_TRUE(p.job.m_running);
    EXPECT_TRUE(p.reporter.Errors().empty()) << p.reporter.Errors().front();

    const ProbeResult probe = ProbeAudio(out, true);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.codec, "mp3");
    EXPECT_EQ(probe.sampleRate, 44100);
    EXPECT_EQ(probe.channels, 2);
    EXPECT_EQ(probe.bitRate, 128000);
    EXPECT_NEAR(probe.duration, 3.0, 0.05);
    EXPECT_EQ(probe.errors, "");

    const auto bytes = ReadFileBytes(out);
    EXPECT_TRUE(FirstFrameHasInfoTag(bytes));
    // Every frame read is MPEG 1 at 128 kbit/s, the Info frame included, so the stream is constant
    // bitrate.
    const auto frames = ReadMp3Frames(bytes, 50);
    ASSERT_GT(frames.size(), 10u);
    for (const auto& f : frames) {
        EXPECT_EQ(f.version, 1);
        EXPECT_EQ(f.bitrate, 128);
    }

    // The whole file was counted and the last report says so.
    ASSERT_TRUE(HasFinalReport(p.reporter));
    EXPECT_NEAR(p.reporter.Progress().back().file, 100.0f, 0.5f);
    EXPECT_NEAR(p.job.m_fileSeconds.load(), 3.0f, 0.05f);
}

TEST(Mp3Pipeline, DecodedSamplesKeepTheDecodersPrecision)
{
    // Output format None encodes nothing, so the decoded file stays in the ring.
    Pipeline p;
    TempDir dir;
    CConversionTask t = Mp3ToMp3(Fixture("quiet44k_3s.mp3"), 44100, 2, dir.file("unused.mp3"), 2, 3.0);
    // With output format None nothing is encoded, so the decoded samples are still in the ring
    // after the run.
    t.m_outputFormat = AudioFormat::None;
    ASSERT_TRUE(p.Run(t));
    SampleRing& ring = p.engine->DecodedRing;
    const uint32_t n = ring.Available();
    // Three seconds of 44100 Hz stereo is 264600 samples, so more than 200000 must be there.
    ASSERT_GT(n, 200000u);
    std::vector<int> samples(n);
    ring.Read(samples.data(), n);
    int lowBitsSet = 0, belowSixteen = 0, nonZero = 0;
    for (int s : samples) {
        // Bits 16 to 21 are the six low bits of a 16-bit value held in the top half of the 32-bit
        // sample; bits 0 to 15 lie below 16-bit precision.
        if ((uint32_t(s) >> 16) & 0x3Fu)
            ++lowBitsSet;
        if (uint32_t(s) & 0xFFFFu)
            ++belowSixteen;
        if (s)
            ++nonZero;
    }
    // A quiet signal lives in the low bits of a 16-bit value, and mpg123's
    // synthesis gives more below them: none of it is cut off.
    EXPECT_GT(nonZero, int(n / 2));
    EXPECT_GT(lowBitsSet, int(n / 4));
    EXPECT_GT(belowSixteen, int(n / 2));
}

struct ModeCase {
    const char* name;
    const char* source;
    int sourceChannels;
    int outputChannels;
    // The value put in the task's mp3ChannelMode setting.
    int lameChannel;
    int expectMode; // MPEG header mode bits
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class Mp3Modes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Mp3Modes, OutputHasTheModeOfTheRule)
{
    const ModeCase& c = GetParam();
    TempDir dir;
    Pipeline p;
    const std::string out = dir.file("out.mp3");
    CConversionTask t = Mp3ToMp3(Fixture(c.source), 44100, c.sourceChannels, out, c.outputChannels, 3.0);
    t.m_encoder.mp3ChannelMode = c.lameChannel;
    ASSERT_TRUE(p.Run(t));
    ASSERT_TRUE(p.reporter.Errors().empty()) << p.reporter.Errors().front();

    const ProbeResult probe = ProbeAudio(out);
    EXPECT_EQ(probe.channels, c.outputChannels);
    EXPECT_NEAR(probe.duration, 3.0, 0.05);
    const auto frames = ReadMp3Frames(ReadFileBytes(out), 20);
    ASSERT_GT(frames.size(), 5u);
    // Frame 0, the Info frame, is skipped; only audio frames must carry the mode.
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].mode, c.expectMode) << "frame " << i;
    // The rule function must agree with what the encoder wrote into the file.
    EXPECT_EQ(Mp3EncoderMode(c.outputChannels, c.lameChannel), c.expectMode);
}

// Mono output is mono whatever the setting. On stereo, 0 and the out-of-range 9 both give joint
// stereo.
INSTANTIATE_TEST_SUITE_P(
    Table, Mp3Modes,
    ::testing::Values(ModeCase{"mono_source_stays_mono", "mono44k_3s.mp3", 1, 1, 0, BE_MP3_MODE_MONO},
                      ModeCase{"mono_output_with_stereo_setting", "mono44k_3s.mp3", 1, 1, 2, BE_MP3_MODE_MONO},
                      ModeCase{"auto_gives_joint", "stereo44k_3s.mp3", 2, 2, 0, BE_MP3_MODE_JSTEREO},
                      ModeCase{"stereo", "stereo44k_3s.mp3", 2, 2, 2, BE_MP3_MODE_STEREO},
                      ModeCase{"joint", "stereo44k_3s.mp3", 2, 2, 3, BE_MP3_MODE_JSTEREO},
                      ModeCase{"dual", "stereo44k_3s.mp3", 2, 2, 4, BE_MP3_MODE_DUALCHANNEL},
                      ModeCase{"out_of_range_gives_joint", "stereo44k_3s.mp3", 2, 2, 9, BE_MP3_MODE_JSTEREO},
                      ModeCase{"mono_setting_on_stereo_source", "stereo44k_3s.mp3", 2, 1, 1, BE_MP3_MODE_MONO}),
    [](const ::testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

TEST(Mp3Pipeline, BitrateFollowsTheTask)
{
    TempDir dir;
    Pipeline p;
    const std::string out = dir.file("out.mp3");
    CConversionTask t = Mp3ToMp3(Fixture("stereo48k_3s.mp3"), 48000, 2, out, 2, 3.0);
    t.m_encoder.mp3Bitrate = 320;
    ASSERT_TRUE(p.Run(t));
    const ProbeResult probe = ProbeAudio(out);
    EXPECT_EQ(probe.sampleRate, 48000);
    EXPECT_EQ(probe.bitRate, 320000);
}

struct FailureCase {
    const char* name;
    // Builds the case in `dir`; returns the task.
    CConversionTask (*make)(const TempDir& dir);
    // The error line must start with this prefix; any text after it is free.
    std::string expectPrefix; // the error line starts with this (a "%s" is the task's path)
};

CConversionTask MissingSource(const TempDir& d)
{
    return Mp3ToMp3(d.file("gone.mp3"), 44100, 2, d.file("out.mp3"), 2, 3.0);
}

CConversionTask UnwritableOutput(const TempDir& d)
{
    WriteFileBytes(d.file("plainfile"), "x");
    // The output path goes through a regular file, so the output cannot be created.
    return Mp3ToMp3(Fixture("stereo44k_3s.mp3"), 44100, 2, d.file("plainfile/out.mp3"), 2, 3.0);
}

CConversionTask DirectoryAsSource(const TempDir& d) { return Mp3ToMp3(d.path(), 44100, 2, d.file("out.mp3"), 2, 3.0); }

CConversionTask FifoAsSource(const TempDir& d)
{
    // A FIFO at the source path, which must be refused as not a regular file.
    mkfifo(d.file("pipe.mp3").c_str(), 0600);
    return Mp3ToMp3(d.file("pipe.mp3"), 44100, 2, d.file("out.mp3"), 2, 3.0);
}


void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Mp3Failures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Mp3Failures, EndInAnErrorLine)
{
    const FailureCase& c = GetParam();
    TempDir dir;
    Pipeline p;
    const CConversionTask t = c.make(dir);
    // Failing runs still end within the timeout; the failure shows only in the reporter and the
    // job.
    ASSERT_TRUE(p.Run(t));
    const auto errors = p.reporter.Errors();
    ASSERT_FALSE(errors.empty());
    std::string prefix = c.expectPrefix;
    const auto at = prefix.find("%s");
    if (at != std::string::npos)
        prefix.replace(at, 2, prefix.find("creating") != std::string::npos ? t.m_outputPath : t.m_sourcePath);
    EXPECT_EQ(errors.front().substr(0, prefix.size()), prefix) << errors.front();
    EXPECT_FALSE(p.job.m_running);
    // A failed run must leave no output file behind.
    EXPECT_FALSE(FileExists(t.m_outputPath));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Mp3Failures,
    ::testing::Values(FailureCase{"missing_source", MissingSource, "File Error: %s: No such file or directory"},
                      FailureCase{"directory_source", DirectoryAsSource, "File Error: %s: Is a directory"},
                      FailureCase{"unwritable_output", UnwritableOutput, "Error creating file %s"},
                      FailureCase{"fifo_source", FifoAsSource, "File Error: %s: Not a regular file"}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

TEST(Mp3Pipeline, CancelLeavesAFlushedPlayableFile)
{
    TempDir dir;
    Pipeline p;
    const std::string out = dir.file("out.mp3");
    p.Start(Mp3ToMp3(Fixture("stereo44k_120s.mp3"), 44100, 2, out, 2, 120.0));
    // 200000 bytes at 128 kbit/s is 12.5 s of audio, which is why more than 10 s is expected
    // below.
    WaitUntil([&] { return FileSize(out) >= 200000; }, 30000);
    // Cancels the run the same way the harness stops a run that times out.
    p.job.m_running = false;
    ASSERT_TRUE(p.Wait(5000));

    const ProbeResult probe = ProbeAudio(out, true);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.errors, "");
    EXPECT_GT(probe.duration, 10.0);
    EXPECT_LT(probe.duration, 119.0);
    EXPECT_TRUE(FirstFrameHasInfoTag(ReadFileBytes(out)));
    // The header's frame count matches what the file holds.
    EXPECT_NEAR(probe.duration, double(FileSize(out)) * 8 / 128000.0, 0.2);
    EXPECT_TRUE(HasFinalReport(p.reporter));
    EXPECT_TRUE(p.reporter.Errors().empty());
}

TEST(Mp3Pipeline, PauseStopsOutputGrowthAndResumeContinues)
{
    TempDir dir;
    Pipeline p;
    const std::string out = dir.file("out.mp3");
    p.Start(Mp3ToMp3(Fixture("stereo44k_120s.mp3"), 44100, 2, out, 2, 120.0));
    WaitUntil([&] { return FileSize(out) >= 50000; }, 30000);
    p.job.m_paused = true;
    // The first wait lets work already in flight finish before the snapshot; the second checks
    // that nothing moves after it.
    std::this_thread::sleep_for(150ms);
    const long long paused = FileSize(out);
    const uint64_t counted = p.job.m_fileSamplesDone.load();
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(FileSize(out), paused) << "output grew while paused";
    EXPECT_EQ(p.job.m_fileSamplesDone.load(), counted) << "counters moved while paused";

    p.job.m_paused = false;
    ASSERT_TRUE(p.Wait(60000));
    EXPECT_GT(FileSize(out), paused);
    // The whole 120 s arrives after resume, so nothing was lost by pausing.
    EXPECT_NEAR(ProbeAudio(out).duration, 120.0, 0.05);
}

TEST(Mp3Pipeline, SourceWithoutSamplesGivesAnEmptyStreamWithHeader)
{
    TempDir dir;
    Pipeline p;
    const std::string src = dir.file("empty.mp3");
    WriteFileBytes(src, "");
    const std::string out = dir.file("out.mp3");
    ASSERT_TRUE(p.Run(Mp3ToMp3(src, 44100, 2, out, 2, 3.0)));

    ASSERT_TRUE(HasFinalReport(p.reporter));
    // An empty source ends with a final report at 0%, not at 100%.
    EXPECT_EQ(p.reporter.Progress().back().file, 0.0f);
    EXPECT_EQ(p.job.m_fileSamplesDone.load(), 0u);
    ASSERT_TRUE(FileExists(out));
    EXPECT_TRUE(FirstFrameHasInfoTag(ReadFileBytes(out)));
}

TEST(Mp3Pipeline, ARateMpg123CannotGiveIsAnInvalidFormat)
{
    TempDir dir;
    Pipeline p;
    // 12345 Hz is given as the source rate in the task; it does not come from the file.
    ASSERT_TRUE(p.Run(Mp3ToMp3(Fixture("stereo44k_3s.mp3"), 12345, 2, dir.file("out.mp3"), 2, 3.0)));
    ASSERT_FALSE(p.reporter.Errors().empty());
    EXPECT_EQ(p.reporter.Errors().front(), "Invalid Format!");
    EXPECT_FALSE(p.convertResult);
    EXPECT_FALSE(p.job.m_running);
    EXPECT_TRUE(p.job.m_failed);
}

TEST(Mp3Pipeline, AnExistingFileAtTheOutputIsNeverOverwritten)
{
    TempDir dir;
    Pipeline p;
    const std::string out = dir.file("out.mp3");
    WriteFileBytes(out, "my notes");
    ASSERT_TRUE(p.Run(Mp3ToMp3(Fixture("stereo44k_3s.mp3"), 44100, 2, out, 2, 3.0)));
    ASSERT_FALSE(p.reporter.Errors().empty());
    EXPECT_EQ(p.reporter.Errors().front(), "Error creating file " + out);
    const auto bytes = ReadFileBytes(out);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "my notes");
    // The existing file is not claimed as created by this run.
    EXPECT_FALSE(p.run->OutputCreated());
}

TEST(Mp3Pipeline, WriteErrorsStopTheFile)
{
    TempDir dir;
    Pipeline p;
    const std::string out = dir.file("out.mp3");
    bool ran = false;
    {
        // The disk-full condition lasts only for this scope, so it ends before the checks below.
        DiskFullAfter full(20000);
        ran = p.Run(Mp3ToMp3(Fixture("stereo44k_3s.mp3"), 44100, 2, out, 2, 3.0));
    }
    ASSERT_TRUE(ran);
    ASSERT_FALSE(p.reporter.Errors().empty());
    EXPECT_EQ(p.reporter.Errors().front(), "Output file write error");
    EXPECT_FALSE(p.job.m_running);
    EXPECT_TRUE(p.job.m_failed);
}

TEST(Mp3Pipeline, SameRateAndChannelsNeedNoResampler)
{
    TempDir dir;
    Pipeline p;
    const std::string out = dir.file("out.mp3");
    const CConversionTask t = Mp3ToMp3(Fixture("mono44k_3s.mp3"), 44100, 1, out, 1, 3.0);
    ASSERT_FALSE(t.m_needsResample);
    ASSERT_TRUE(p.Run(t));
    EXPECT_EQ(p.job.m_resamplerThread.Get(), nullptr) << "no resampler thread ran";
    // Without a resampler, the encoder reads straight from the decoder's ring.
    EXPECT_EQ(&p.run->EncoderInput(), &p.engine->DecodedRing) << "the encoder read the decoder's ring";
    EXPECT_NEAR(ProbeAudio(out).duration, 3.0, 0.05);
}

TEST(Mp3Pipeline, ProgressIsReportedWhileEncoding)
{
    TempDir dir;
    Pipeline p;
    const std::string out = dir.file("out.mp3");
    // 120 s of 44100 Hz stereo is this file's sample count. Doubling it makes the file half the
    // batch, and Start keeps this value because it is not zero.
    p.job.m_batchSamplesTotal = uint64_t(120 * 44100 * 2) * 2; // this file is half the batch
    ASSERT_TRUE(p.Run(Mp3ToMp3(Fixture("stereo44k_120s.mp3"), 44100, 2, out, 2, 120.0)));
    const auto reports = p.reporter.Progress();
    ASSERT_GE(reports.size(), 2u);
    for (size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_FALSE(reports[i].final);
        EXPECT_LE(reports[i].file, reports[i + 1].file);
        // At most one report every 100 ms, the last one aside.
        if (i + 2 < reports.size()) {
            EXPECT_GE(reports[i + 1].now - reports[i].now, 100u) << "report " << i;
        }
    }
    EXPECT_TRUE(reports.back().final);
    EXPECT_NEAR(reports.back().file, 100.0f, 0.5f);
    // The file is half the batch, so the total ends at 50%.
    EXPECT_NEAR(reports.back().total, 50.0f, 0.5f);
}

} // namespace
