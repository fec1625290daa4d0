// Reducing samples to an encoder's bit depth.

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

#include "engine/Dither.h"

namespace {

// A sine of `amplitude` (in steps of a 16-bit sample) in full-scale 32-bit slots.
std::vector<int32_t> Sine(double amplitude, size_t n)
{
    // One 16-bit step is 65536 in a 32-bit slot. At 441 Hz and 44100 Hz a cycle is 100 samples,
    // and amplitude 0.25 peaks at 16384, below one step.
    std::vector<int32_t> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = int32_t(std::lround(amplitude * 65536.0 * std::sin(2 * std::numbers::pi * 441.0 * double(i) / 44100.0)));
    return s;
}

} // namespace

TEST(Dither, ASignalBelowOneStepSurvivesAsTheAverage)
{
    // A quarter of a 16-bit step: cut off without dither, kept on average with it.
    const std::vector<int32_t> in = Sine(0.25, 441000);
    std::vector<int32_t> out = in;
    Dither(16).Apply(out.data(), uint32_t(out.size()));
    double correlation = 0, power = 0, error = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        // The 16 low bits must be zero, so only whole 16-bit steps are left.
        EXPECT_EQ(uint32_t(out[i]) & 0xFFFFu, 0u) << "a 16-bit encoder gets whole steps";
        correlation += double(in[i]) * double(out[i]);
        power += double(in[i]) * double(in[i]);
        error += double(out[i] - in[i]);
    }
    // A ratio near 1 means the output still holds the sine at its input level.
    EXPECT_NEAR(correlation / power, 1.0, 0.05) << "the sine is in the output at its own level";
    EXPECT_NEAR(error / double(in.size()) / 65536.0, 0.0, 0.01) << "no offset";
}

TEST(Dither, NoiseStaysWithinOneStepAndRepeatsFromFileToFile)
{
    const std::vector<int32_t> in = Sine(1000.3, 44100);
    std::vector<int32_t> a = in, b = in;
    Dither(16).Apply(a.data(), uint32_t(a.size()));
    Dither(16).Apply(b.data(), uint32_t(b.size()));
    // Two separate Dither objects give identical output, so the noise sequence starts over with
    // each instance.
    EXPECT_EQ(a, b);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_LE(std::abs(double(a[i]) - double(in[i])), 1.5 * 65536.0);
}

TEST(Dither, FullScaleClipsInsteadOfWrapping)
{
    struct Case {
        int bits;
        int32_t in;
    };
    for (const Case c : {Case{16, INT32_MAX}, Case{16, INT32_MIN}, Case{24, INT32_MAX}, Case{24, INT32_MIN}}) {
        std::vector<int32_t> s(10000, c.in);
        Dither(c.bits).Apply(s.data(), uint32_t(s.size()));
        for (int32_t v : s) {
            EXPECT_EQ((c.in > 0) == (v > 0), true) << c.bits << " bits: a full-scale sample wrapped to " << v;
            // For 24 bits the mask is 0xFF: the low 8 bits must be zero even after clipping.
            EXPECT_EQ(uint32_t(v) & ((1u << (32 - c.bits)) - 1), 0u);
        }
    }
}

TEST(Dither, OnlyWhereBitsWouldBeLost)
{
    struct Case {
        int sourceBits;
        bool resampled;
        int encoderBits;
        bool expect;
    };
    // In this table dither is expected when the encoder has fewer bits than the source, or after
    // resampling. Source bits of 0 expect dither for a 16-bit encoder but not for a 32-bit one.
    for (const Case c : {Case{16, false, 16, false}, Case{24, false, 24, false}, Case{24, false, 16, true},
                         Case{16, true, 16, true}, Case{0, false, 16, true}, Case{0, false, 32, false},
                         Case{32, false, 24, true}, Case{16, false, 24, false}})
        EXPECT_EQ(NeedsDither(c.sourceBits, c.resampled, c.encoderBits), c.expect)
            << c.sourceBits << " bits, resampled " << c.resampled << ", encoder " << c.encoderBits;
}
