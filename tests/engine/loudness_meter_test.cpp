// The meter gets the decoder's blocks as they come: any split of the same
// samples, part frames included, must measure the same.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/Loudness.h"

namespace {

std::vector<int32_t> StereoSine(int rate, double seconds, double amplitude)
{
    std::vector<int32_t> s;
    for (int i = 0; i < int(rate * seconds); ++i) {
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
    whole.Add(samples.data(), uint32_t(samples.size()));
    const LoudnessValues expected = whole.Result();
    ASSERT_TRUE(expected.measured);

    for (uint32_t piece : {1u, 7u, 1151u}) {
        SCOPED_TRACE(piece);
        LoudnessMeter split(44100, 2);
        for (size_t at = 0; at < samples.size(); at += piece)
            split.Add(samples.data() + at, uint32_t(std::min<size_t>(piece, samples.size() - at)));
        const LoudnessValues got = split.Result();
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
    const std::vector<int32_t> zeros(48000 * 2, 0);
    silent.Add(zeros.data(), uint32_t(zeros.size()));
    EXPECT_FALSE(silent.Result().measured);
    EXPECT_FALSE(LoudnessMeter::Album({&silent}).measured);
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
