// The meter gets the decoder's blocks as they come: any split of the same
// samples, part frames included, must measure the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

#include <ebur128.h>

#include "engine/Loudness.h"

namespace {

std::vector<int32_t> StereoSine(int rate, double seconds, double amplitude)
{
    std::vector<int32_t> s;
    for (int i = 0; i < int(rate * seconds); ++i) {
        // A 997 Hz sine. The second channel below is minus half the first, so the two channels
        // differ in level and sign.
        const double v = amplitude * std::sin(2 * M_PI * 997.0 * i / rate) * 2147483647.0;
        s.push_back(int32_t(v));
        s.push_back(int32_t(-v / 2));
    }
    return s;
}

TEST(LoudnessMeter, AnySplitOfTheSamplesMeasuresTheSame)
{
    const std::vector<int32_t> samples = StereoSine(44100, 3, 0.5);
    LoudnessMeter whole(44100, 2);
    // LoudnessMeter::Add takes a count of interleaved samples, not frames.
    whole.Add(samples.data(), uint32_t(samples.size()));
    const LoudnessValues expected = whole.Result();
    ASSERT_TRUE(expected.measured);

    // All three piece sizes are odd, so with stereo data most pieces end in the middle of a frame.
    for (uint32_t piece : {1u, 7u, 1151u}) {
        SCOPED_TRACE(piece);
        LoudnessMeter split(44100, 2);
        for (size_t at = 0; at < samples.size(); at += piece)
            split.Add(samples.data() + at, uint32_t(std::min<size_t>(piece, samples.size() - at)));
        const LoudnessValues got = split.Result();
        // DOUBLE_EQ allows only a few units in the last place, so split input must give
        // practically the same result, not just a close one.
        EXPECT_DOUBLE_EQ(got.lufs, expected.lufs);
        EXPECT_DOUBLE_EQ(got.peak, expected.peak);
    }
    // An album of one track is that track.
    const LoudnessValues album = LoudnessMeter::Album({&whole, nullptr});
    EXPECT_DOUBLE_EQ(album.lufs, expected.lufs);
    EXPECT_DOUBLE_EQ(album.peak, expected.peak);
}

TEST(LoudnessMeter, SilenceAndImpossibleLayoutsAreNotMeasured)
{
    LoudnessMeter silent(48000, 1);
    // Mono at 48000 Hz, so this is two seconds of silence.
    const std::vector<int32_t> zeros(48000 * 2, 0);
    silent.Add(zeros.data(), uint32_t(zeros.size()));
    EXPECT_FALSE(silent.Result().measured);
    EXPECT_FALSE(LoudnessMeter::Album({&silent}).measured);
    // A zero channel count or a zero rate must throw.
    EXPECT_THROW(LoudnessMeter(44100, 0), std::runtime_error);
    EXPECT_THROW(LoudnessMeter(0, 2), std::runtime_error);
}

TEST(LoudnessMeter, GainTexts)
{
    EXPECT_EQ(GainText(-6.524), "-6.52 dB");
    EXPECT_EQ(PeakText(0.98883149), "0.988831");
    // Q7.8 against -23 LUFS, held within 16 bits.
    EXPECT_EQ(R128Text(-16.5), "-1664");
    EXPECT_EQ(R128Text(-300.0), "32767");
}

} // namespace

// The true peak computed only where it can rise is libebur128's own, on
// signals whose peaks fall between samples, come late, or hide in one channel.
TEST(TruePeakMeter, EqualsLibebur128sTruePeak)
{
    struct Signal {
        const char* name;
        int rate;
        unsigned channels;
        std::function<double(size_t frame, unsigned channel)> value;
    };
    // Seed 7, so every run measures the same noise.
    std::mt19937 random(7);
    std::vector<double> noise(200000);
    for (double& v : noise)
        v = std::normal_distribution<double>(0.0, 0.15)(random);
    const Signal signals[] = {
        {"square near full scale", 44100, 2,
         [](size_t i, unsigned) { return (i / 10) % 2 ? 0.98 : -0.98; }},
        {"noise with a late click", 48000, 2,
         [&](size_t i, unsigned c) { return i == 150000 && c == 1 ? 0.9 : noise[i % noise.size()]; }},
        {"quiet then loud", 44100, 1,
         [&](size_t i, unsigned) { return noise[i % noise.size()] * (i < 100000 ? 0.1 : 2.5); }},
        {"sine at a quarter of the rate", 96000, 2,
         [](size_t i, unsigned c) { return 0.7 * std::sin(M_PI / 2 * double(i) + M_PI / 4 + c); }},
        {"six channels", 44100, 6,
         [&](size_t i, unsigned c) { return noise[(i * 7 + c * 1013) % noise.size()] * (c == 3 ? 3.0 : 1.0); }},
        {"high rate", 192000, 2, [&](size_t i, unsigned c) { return noise[(i + c) % noise.size()]; }},
    };
    for (const Signal& s : signals) {
        SCOPED_TRACE(s.name);
        const size_t frames = 200000;
        std::vector<int32_t> samples(frames * s.channels);
        for (size_t i = 0; i < frames; ++i)
            for (unsigned c = 0; c < s.channels; ++c)
                samples[i * s.channels + c] =
                    int32_t(std::clamp(s.value(i, c), -1.0, 0.9999999) * 2147483648.0);
        TruePeakMeter ours(s.rate, s.channels);
        ebur128_state* st = ebur128_init(s.channels, static_cast<unsigned long>(s.rate), EBUR128_MODE_TRUE_PEAK);
        ASSERT_NE(st, nullptr);
        // Both meters get the same blocks of 4093 frames: 48 full blocks, then a last one of
        // 200000 - 196464 = 3536.
        for (size_t at = 0; at < frames; at += 4093) {
            const size_t n = std::min<size_t>(4093, frames - at);
            // TruePeakMeter::Add takes a frame count, unlike LoudnessMeter::Add above.
            ours.Add(samples.data() + at * s.channels, n);
            ebur128_add_frames_int(st, samples.data() + at * s.channels, n);
        }
        double theirs = 0;
        for (unsigned c = 0; c < s.channels; ++c) {
            double p = 0;
            ebur128_true_peak(st, c, &p);
            // libebur128 reports per channel, and ours gives one peak, so the maximum over
            // channels is compared.
            theirs = std::max(theirs, p);
        }
        ebur128_destroy(&st);
        // Relative tolerance of one part in 100000 of libebur128's peak.
        EXPECT_NEAR(ours.Peak(), theirs, theirs * 1e-5);
    }
}
