// WMA sources and WMA outputs through the conversion pipeline, run the way
// the batch runs a file.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "PipelineHarness.h"
#include "WmaTestSupport.h"
#include "base/Types.h"
#include "settings/EncoderTables.h"
#include "engine/wma/CodecBox.h"
#include "engine/wma/WmaFormats.h"

namespace {

using namespace std::chrono_literals;

// The engine's WMA writer with the program's profiles loaded and `profile`
// selected, which a task without a profile of its own uses.
void SelectWmaProfile(Pipeline& p, int profile)
{
    // Loading has to come before selecting, because SelectProfile throws while no profile file is
    // loaded.
    WmaWriter(p.engine->formats).LoadProfileFile(WAVORIN_PROFILE_SOURCE);
    WmaWriter(p.engine->formats).SelectProfile(profile);
}

// One row of the conversion table. It gives the source fixture with the rate and channel count the
// task is told it has, then the target format, rate and channels the output must probe as.
// `profile` is read only when outputFormat is Wma; the MP3 rows carry 0.
struct ConversionCase {
    const char* name;
    const char* source;
    AudioFormat sourceType;
    int sourceRate, sourceChannels;
    AudioFormat outputFormat;
    int profile; // WMA outputs
    int outputRate, outputChannels;
};

// Makes gtest print just the row's name when a row fails, instead of a byte dump of the struct.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class WmaConversions : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(WmaConversions, OutputHasTheFormatAndTheLengthOfTheSource)
{
    const ConversionCase& c = GetParam();
    TempDir dir;
    Pipeline p;
    // Only WMA outputs need a selected profile; MP3 rows never touch the profile file.
    if (c.outputFormat == AudioFormat::Wma)
        SelectWmaProfile(p, c.profile);
    const std::string src = Fixture(c.source);
    const std::string out = dir.file(c.outputFormat == AudioFormat::Wma ? "out.wma" : "out.mp3");
    // What the source really holds: ffmpeg-made WMA files decode one codec
    // frame (46 ms) shorter than their header says.
    const double sourceSeconds = double(DecodedFrames(src)) / c.sourceRate;
    // The fixtures must decode to more than a second, so the 50 ms tolerances below stay a small
    // share of the length.
    ASSERT_GT(sourceSeconds, 1.0);
    // Run returning true only means the run ended. Whether the file converted is read from
    // convertResult, which the failure tests expect false even though Run returned true. The
    // decoded length, not the header's, is passed as the task's expected seconds.
    ASSERT_TRUE(p.Run(MakeTask(src, c.sourceType, c.sourceRate, c.sourceChannels, out, c.outputFormat, c.outputRate,
                               c.outputChannels, sourceSeconds)));

    EXPECT_TRUE(p.convertResult);
    // A converted file leaves the job running, so the batch can go on; the failure tests expect
    // this flag cleared.
    EXPECT_TRUE(p.job.m_running);
    EXPECT_TRUE(p.reporter.Errors().empty()) << p.reporter.Errors().front();

    const ProbeResult probe = ProbeAudio(out, true);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.codec, c.outputFormat == AudioFormat::Wma ? "wmav2" : "mp3");
    EXPECT_EQ(probe.sampleRate, c.outputRate);
    EXPECT_EQ(probe.channels, c.outputChannels);
    EXPECT_EQ(probe.errors, "");
    // The header length must match the decoded source within 50 ms, so neither codec padding nor
    // audio lost at an end may show in it.
    EXPECT_NEAR(probe.duration, sourceSeconds, 0.05);
    if (c.outputFormat == AudioFormat::Wma) {
        // The header tells the audio's own length; decoding gives that plus
        // the silence that fills the codec's last frame (at most 2048 samples).
        const double decoded = double(DecodedFrames(out)) / c.outputRate;
        // The decode may fall short of the source by at most 50 ms.
        EXPECT_GE(decoded, sourceSeconds - 0.05);
        // The decode may exceed the header length by at most one padding frame. 2048 samples are
        // 46.4 ms at 44100 Hz but 256 ms at the 8000 Hz of the wma_to_wma_8k row.
        EXPECT_LE(decoded, probe.duration + 2048.0 / c.outputRate);
    }

    // The final report must arrive. Its file percentage near 100 and the job's second counter near
    // the decoded length show that progress was counted against the real audio.
    ASSERT_TRUE(HasFinalReport(p.reporter));
    EXPECT_NEAR(p.reporter.Progress().back().file, 100.0f, 2.0f);
    EXPECT_NEAR(p.job.m_fileSeconds.load(), sourceSeconds, 0.05);
}

// MP3 to WMA goes in stereo and through profile 26, which gives one channel from a stereo source.
// WMA to MP3 goes at the same rate and with 22050 to 44100 Hz resampling. WMA to WMA goes through
// profile 15 at 8000 Hz. The trailing lambda names each instance after its row.
INSTANTIATE_TEST_SUITE_P(Table, WmaConversions,
                         ::testing::Values(ConversionCase{"mp3_to_wma", "stereo44k_3s.mp3", AudioFormat::Mp3, 44100, 2,
                                                          AudioFormat::Wma, 47, 44100, 2},
                                           ConversionCase{"mp3_to_wma_mono_profile", "stereo44k_3s.mp3",
                                                          AudioFormat::Mp3, 44100, 2, AudioFormat::Wma, 26, 44100, 1},
                                           ConversionCase{"wma_to_mp3", "stereo44k_3s.wma", AudioFormat::Wma, 44100, 2,
                                                          AudioFormat::Mp3, 0, 44100, 2},
                                           ConversionCase{"wma_mono_to_mp3_44k", "mono22k_2s.wma", AudioFormat::Wma,
                                                          22050, 1, AudioFormat::Mp3, 0, 44100, 1},
                                           ConversionCase{"wma_to_wma_8k", "mono22k_2s.wma", AudioFormat::Wma, 22050, 1,
                                                          AudioFormat::Wma, 15, 8000, 1}),
                         [](const ::testing::TestParamInfo<ConversionCase>& i) { return std::string(i.param.name); });

// Damaged sources end the batch with the decoding error line, without a crash.
TEST(WmaPipeline, BadSourcesStopTheBatchWithAnErrorLine)
{
    TempDir dir;
    // Each damaged file gets a fresh Pipeline, so one failure cannot leave state behind for the
    // next.
    for (const BadWma& bad : MakeBadWmaFiles(dir)) {
        SCOPED_TRACE(bad.name);
        Pipeline p;
        // The output is WMA too, so the writer is open when the reader fails.
        SelectWmaProfile(p, 47);
        const std::string out = dir.file(bad.name + "-out.wma");
        // Run still returns true; the failure shows in convertResult, the running flag and the
        // error list.
        ASSERT_TRUE(p.Run(MakeTask(bad.path, AudioFormat::Wma, 44100, 2, out, AudioFormat::Wma, 44100, 2, 3.0)));
        EXPECT_FALSE(p.convertResult);
        // The cleared running flag is what stops the batch after this file.
        EXPECT_FALSE(p.job.m_running);
        const auto errors = p.reporter.Errors();
        // Exactly one line is allowed, so the failure may not be reported twice or followed by a
        // second error.
        ASSERT_EQ(errors.size(), 1u);
        // The library's own reason follows, never dropped.
        const std::string prefix = "An error occurred while decoding " + bad.path + ": ";
        // rfind(prefix, 0) == 0 is a starts-with test. The size check then demands more than five
        // characters of reason after the colon.
        EXPECT_EQ(errors[0].rfind(prefix, 0), 0u) << errors[0];
        EXPECT_GT(errors[0].size(), prefix.size() + 5) << errors[0];
        // The reader is free for the next file.
        EXPECT_FALSE(WmaReader(p.engine->formats).IsOpen());
    }
}

TEST(WmaPipeline, EncoderFailuresStopTheBatchWithAnErrorLine)
{
    TempDir dir;
    // A folder that does not exist.
    {
        // The output goes into a subfolder that was never created.
        Pipeline p;
        SelectWmaProfile(p, 47);
        const std::string out = dir.file("missing/out.wma");
        ASSERT_TRUE(p.Run(
            MakeTask(Fixture("stereo44k_3s.mp3"), AudioFormat::Mp3, 44100, 2, out, AudioFormat::Wma, 44100, 2, 3.0)));
        EXPECT_FALSE(p.job.m_running);
        ASSERT_FALSE(p.reporter.Errors().empty());
        // The whole line is fixed: the encoding prefix, "Cannot create" with the path, then the
        // system's reason.
        EXPECT_EQ(p.reporter.Errors().front(), "An error occurred while encoding " + out + ": Cannot create " + out +
                                                   ": No such file or directory");
        // The writer must be closed again after the failed open.
        EXPECT_FALSE(WmaWriter(p.engine->formats).IsOpen());
    }
    // A profile whose bitrate the encoder refuses.
    {
        Pipeline p;
        const std::string prx = dir.file("low.prx");
        // Profile line fields are number, sample rate, channels, bitrate and description. 16000
        // bit/s lies below the 24 kbit/s the encoder accepts.
        WriteFileBytes(prx, "23 16000 2 16000 Too low;\n");
        WmaWriter(p.engine->formats).LoadProfileFile(prx);
        WmaWriter(p.engine->formats).SelectProfile(23);
        const std::string out = dir.file("low.wma");
        ASSERT_TRUE(p.Run(
            MakeTask(Fixture("stereo44k_3s.mp3"), AudioFormat::Mp3, 44100, 2, out, AudioFormat::Wma, 16000, 2, 3.0)));
        EXPECT_FALSE(p.job.m_running);
        ASSERT_FALSE(p.reporter.Errors().empty());
        const std::string error = p.reporter.Errors().front();
        // This is a starts-with check, so the encoder's own reason may follow the profile number.
        EXPECT_EQ(error.rfind("An error occurred while encoding " + out + ": The WMA encoder refused profile 23", 0), 0u)
            << error;
        // A refused open must leave no file behind.
        EXPECT_FALSE(FileExists(out));
    }
}

// The decoding stage puts each 16-bit sample in the top half of a slot,
// keeping all 16 bits.
TEST(WmaPipeline, DecodedSamplesEnterTheRingInTheTopHalf)
{
    TempDir dir;
    // The pattern holds both 16-bit extremes and small values with low bits set. A wrong sign
    // extension, shift or truncation therefore changes some slot.
    const int16_t pattern[] = {-1, 63, 32767, -32768, 1, 0, -64, 12345};
    std::vector<int16_t> samples;
    // 1000 repeats of 8 values give 8000 interleaved samples, which is 4000 stereo frames.
    for (int i = 0; i < 1000; ++i)
        for (int16_t v : pattern)
            samples.push_back(v);
    // A PCM file: the component reads whatever libavformat opens, and PCM
    // gives exact values where WMA would not.
    const std::string src = dir.file("pattern.wav");
    WriteWav(src, 44100, 2, samples);

    Pipeline p;
    // Output format None encodes nothing: the decoded samples stay in the ring.
    CConversionTask t =
        MakeTask(src, AudioFormat::Wma, 44100, 2, dir.file("unused.wma"), AudioFormat::None, 44100, 2, 0.1);
    ASSERT_TRUE(p.Run(t));
    EXPECT_TRUE(p.convertResult);
    SampleRing& ring = p.engine->DecodedRing;
    // Available counts interleaved samples, not frames, so it must equal all 8000 values written.
    ASSERT_EQ(ring.Available(), samples.size());
    std::vector<int> slots(samples.size());
    // Each slot is an int, and the sample's bits fill its high half.
    ring.Read(slots.data(), uint32_t(slots.size()));
    EXPECT_EQ(uint32_t(slots[0]), 0xFFFF0000u); // -1
    EXPECT_EQ(uint32_t(slots[1]), 0x003F0000u); // 63
    // The rule for every slot is the sample's unsigned 16-bit pattern shifted left by 16. For
    // example, -32768 becomes 0x80000000 and 32767 becomes 0x7FFF0000, with the low 16 bits always
    // zero.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(uint32_t(slots[i]), uint32_t(uint16_t(samples[i])) << 16) << "sample " << i;
}

TEST(WmaPipeline, PauseStopsWritingAndCountingAndResumeFinishes)
{
    TempDir dir;
    Pipeline p;
    SelectWmaProfile(p, 47);
    const std::string out = dir.file("out.wma");
    // A 120 s source leaves plenty of time to pause well before the end.
    p.Start(
        MakeTask(Fixture("stereo44k_120s.mp3"), AudioFormat::Mp3, 44100, 2, out, AudioFormat::Wma, 44100, 2, 120.0));
    // Waits up to 30 s for five seconds of source to be counted, so encoding is under way before
    // the pause.
    WaitUntil([&] { return p.job.m_fileSeconds.load() >= 5.0f; }, 30000);
    p.job.m_paused = true;
    // The 150 ms let a block already in progress finish; only what happens after the snapshot must
    // stay still.
    std::this_thread::sleep_for(150ms);
    const long long size = FileSize(out);
    const uint64_t counted = p.job.m_fileSamplesDone.load();
    const float seconds = p.job.m_fileSeconds.load();
    const size_t reports = p.reporter.Progress().size();
    // For the next 400 ms nothing may move: not the file size, the sample and second counters, or
    // the number of progress reports.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(FileSize(out), size) << "output grew while paused";
    EXPECT_EQ(p.job.m_fileSamplesDone.load(), counted) << "counters moved while paused";
    EXPECT_EQ(p.job.m_fileSeconds.load(), seconds);
    EXPECT_EQ(p.reporter.Progress().size(), reports) << "progress reported while paused";
    // If the pause landed after 119 s, the conversion could simply be ending, and still counters
    // would prove nothing.
    EXPECT_LT(seconds, 119.0f) << "paused too late to tell";

    // Clearing the flag must let the whole file finish within 60 s.
    p.job.m_paused = false;
    ASSERT_TRUE(p.Wait(60000));
    EXPECT_TRUE(p.reporter.Errors().empty());
    const ProbeResult probe = ProbeAudio(out);
    EXPECT_EQ(probe.codec, "wmav2");
    // All 120 s must be in the file, so pausing neither drops nor repeats audio.
    EXPECT_NEAR(probe.duration, 120.0, 0.05);
    EXPECT_NEAR(p.job.m_fileSeconds.load(), 120.0f, 0.05f);
}

TEST(WmaPipeline, CancelLeavesAFinishedPlayableFile)
{
    TempDir dir;
    Pipeline p;
    SelectWmaProfile(p, 47);
    const std::string out = dir.file("out.wma");
    p.Start(
        MakeTask(Fixture("stereo44k_120s.mp3"), AudioFormat::Mp3, 44100, 2, out, AudioFormat::Wma, 44100, 2, 120.0));
    WaitUntil([&] { return p.job.m_fileSeconds.load() >= 5.0f; }, 30000);
    // Clearing m_running is the cancel; Wait gives the pipeline 5 s to notice and close.
    p.job.m_running = false;
    ASSERT_TRUE(p.Wait(5000));

    // A cancel still yields a final report and no error line. The writer ends closed, so the
    // partial file has a finished header.
    EXPECT_TRUE(HasFinalReport(p.reporter));
    EXPECT_TRUE(p.reporter.Errors().empty());
    EXPECT_FALSE(WmaWriter(p.engine->formats).IsOpen());
    const ProbeResult probe = ProbeAudio(out, true);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.errors, "");
    // Whole seconds were encoded before the cancel; the file holds them.
    EXPECT_GE(probe.duration, 5.0);
    // The length must lie between 5 s and 119 s: the cancel came after the wait point but before
    // the natural end.
    EXPECT_LT(probe.duration, 119.0);
    // The header length matches the job's second counter within 10 ms, so what was counted was
    // written.
    EXPECT_NEAR(probe.duration, p.job.m_fileSeconds.load(), 0.01);
}

TEST(WmaPipeline, SourceWithoutSamplesGivesAnEmptyFile)
{
    TempDir dir;
    const std::string src = dir.file("silence.wav");
    WriteWav(src, 44100, 2, {});
    Pipeline p;
    SelectWmaProfile(p, 47);
    const std::string out = dir.file("out.wma");
    ASSERT_TRUE(p.Run(MakeTask(src, AudioFormat::Wma, 44100, 2, out, AudioFormat::Wma, 44100, 2, 3.0)));
    EXPECT_TRUE(p.reporter.Errors().empty());
    ASSERT_TRUE(HasFinalReport(p.reporter));
    // With nothing decoded, the file percentage stays at 0 instead of jumping to 100.
    EXPECT_EQ(p.reporter.Progress().back().file, 0.0f);
    const ProbeResult probe = ProbeAudio(out, true);
    EXPECT_EQ(probe.codec, "wmav2");
    EXPECT_EQ(probe.errors, "");
    // The writer still produces a valid WMA file, and its length is under 10 ms.
    EXPECT_LT(probe.duration, 0.01);
}

// A second of 192 kHz six-channel audio is more than a ring holds; the
// encoder still gets its blocks.
TEST(WmaPipeline, SourceWithMoreThanARingPerSecondConverts)
{
    TempDir dir;
    const std::string src = dir.file("big.wav");
    // 1.5 s at 192000 Hz with six channels is 1,152,000 samples per second.
    WriteWav(src, 192000, 6, TonePcm(1.5, 192000, 6));
    Pipeline p;
    SelectWmaProfile(p, 47);
    const std::string out = dir.file("out.wma");
    // The 20 s limit turns a stall, where neither stage can move, into a failure instead of a
    // hang.
    ASSERT_TRUE(p.Run(MakeTask(src, AudioFormat::Wma, 192000, 6, out, AudioFormat::Wma, 192000, 6, 1.5), 20000))
        << "the conversion stalls";
    EXPECT_TRUE(p.reporter.Errors().empty());
    const ProbeResult probe = ProbeAudio(out, true);
    EXPECT_EQ(probe.codec, "wmav2");
    EXPECT_EQ(probe.errors, "");
    EXPECT_NEAR(probe.duration, 1.5, 0.05);
}

} // namespace
