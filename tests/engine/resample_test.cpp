/*
 * Tests the resampling stage. ResampleChainPlan is checked alone for which effects it puts between
 * input and output. Each table row then runs a whole MP3 conversion through Pipeline and probes
 * the output for the asked rate, channels and length. The last two tests cancel a long file
 * mid-resample and pass a rate the effect refuses; both demand that every stage stops and the
 * resampler is no longer active.
 */
#include <gtest/gtest.h>

#include "PipelineHarness.h"
#include "base/Types.h"
#include "engine/Resampler.h"

namespace {

TEST(Resampling, ChainHoldsOnlyTheEffectsNeeded)
{
    using P = std::vector<ResampleEffect>;
    // A rate and channel change at once gives both effects, with channels listed before rate, each
    // carrying its target value; input and output ends carry 0.
    EXPECT_EQ(ResampleChainPlan(44100, 2, 22050, 1),
              (P{{"input", 0}, {"channels", 1}, {"rate", 22050}, {"output", 0}}));
    // Same channel count, so no channels effect: 48000 alone sits between the ends.
    EXPECT_EQ(ResampleChainPlan(44100, 2, 48000, 2), (P{{"input", 0}, {"rate", 48000}, {"output", 0}}));
    // Same rate, so no rate effect; only the channel count 1 to 2 changes.
    EXPECT_EQ(ResampleChainPlan(11025, 1, 11025, 2), (P{{"input", 0}, {"channels", 2}, {"output", 0}}));
}

struct ResampleCase {
    const char* name;
    const char* source;
    int sourceRate, sourceChannels, outputRate, outputChannels;
};
// gtest prints a failing parameter through this, so failures show the row name instead of raw
// struct bytes.
void PrintTo(const ResampleCase& c, std::ostream* os) { *os << c.name; }

class ResampledOutput : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(ResampledOutput, HasTheAskedFormatAndTheSourceLength)
{
    const ResampleCase& c = GetParam();
    TempDir dir;
    Pipeline p;
    const std::string out = dir.file("out.mp3");
    ASSERT_TRUE(p.Run(MakeTask(Fixture(c.source), AudioFormat::Mp3, c.sourceRate, c.sourceChannels, out,
                               AudioFormat::Mp3, c.outputRate, c.outputChannels, 3.0)));
    ASSERT_TRUE(p.reporter.Errors().empty()) << p.reporter.Errors().front();
    const ProbeResult probe = ProbeAudio(out, true);
    EXPECT_EQ(probe.sampleRate, c.outputRate);
    EXPECT_EQ(probe.channels, c.outputChannels);
    EXPECT_NEAR(DecodedSeconds(out), 3.0, 0.05);
    EXPECT_EQ(probe.errors, "");
    // The job's own seconds counter must also reach about 3 s, so no resampled block was lost
    // between resampler and encoder.
    EXPECT_NEAR(p.job.m_fileSeconds.load(), 3.0f, 0.05f) << "every resampled second reached the encoder";
}

// The name generator turns each row's name into the test suffix, such as
// Table/ResampledOutput.HasTheAskedFormatAndTheSourceLength/mono_to_stereo.
INSTANTIATE_TEST_SUITE_P(Table, ResampledOutput,
                         ::testing::Values(ResampleCase{"stereo44k_to_mono22k", "stereo44k_3s.mp3", 44100, 2, 22050, 1},
                                           ResampleCase{"rate_only_48k_to_44k", "stereo48k_3s.mp3", 48000, 2, 44100, 2},
                                           ResampleCase{"up_22k_to_32k", "stereo22k_3s.mp3", 22050, 2, 32000, 2},
                                           ResampleCase{"mono_to_stereo", "mono44k_3s.mp3", 44100, 1, 44100, 2}),
                         [](const ::testing::TestParamInfo<ResampleCase>& i) { return std::string(i.param.name); });

TEST(Resampling, CancelWhileResamplingEndsEveryThread)
{
    TempDir dir;
    Pipeline p;
    const std::string out = dir.file("out.mp3");
    p.Start(
        MakeTask(Fixture("stereo44k_120s.mp3"), AudioFormat::Mp3, 44100, 2, out, AudioFormat::Mp3, 22050, 1, 120.0));
    // Waiting, for up to 30000 ms, until the output passes 50000 bytes makes sure the stages are
    // mid-stream when the cancel comes.
    ASSERT_TRUE(WaitUntil([&] { return FileSize(out) > 50000; }, 30000));
    // Clearing m_running is the cancel; Wait(2000) then requires decoder, resampler and encoder to
    // end within 2 s.
    p.job.m_running = false;
    ASSERT_TRUE(p.Wait(2000)) << "decoder, resampler and encoder all stop";
    const ProbeResult probe = ProbeAudio(out, true);
    EXPECT_EQ(probe.errors, "");
    // The cut output is shorter than the 120 s source yet still probes without errors.
    EXPECT_LT(probe.duration, 119.0);
    EXPECT_FALSE(p.run->ResamplerActive());
}

TEST(Resampling, ARateTheEffectRefusesStopsTheFile)
{
    TempDir dir;
    Pipeline p;
    const std::string out = dir.file("out.mp3");
    ASSERT_TRUE(p.Run(MakeTask(Fixture("stereo44k_3s.mp3"), AudioFormat::Mp3, 44100, 2, out, AudioFormat::Mp3, -8000,
                               2, 3.0)));
    const auto errors = p.reporter.Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "An error occurred while processing audio data");
    // The cause follows the error line.
    bool causeGiven = false;
    for (const LogLine& line : p.reporter.Logs())
        causeGiven = causeGiven || line.text == "The resampler said: libsox refused -8000 for the \"rate\" effect.";
    EXPECT_TRUE(causeGiven);
    // A refused rate ends the job as well as the file, and leaves no resampler active.
    EXPECT_FALSE(p.job.m_running);
    EXPECT_FALSE(p.run->ResamplerActive());
}

} // namespace
