#pragma once
// Reducing full-scale 32-bit samples to fewer significant bits for an encoder
// that takes no more: TPDF dither (the difference of two uniform values of
// one step each), rounding to the nearest step, clipping at full scale.

#include <cstdint>

class Dither {
public:
    // 1 <= bits < 32.
    explicit Dither(int bits);
    // The same noise for every file, so that equal inputs give equal outputs
    // however many files convert at once.
    void Apply(int32_t* samples, uint32_t count);

private:
    uint64_t Next();

    int m_shift;
    int64_t m_step;
    uint64_t m_state = 0x9E3779B97F4A7C15ull;
};

// Whether samples of `sourceBits` (0: floating point) need reducing for an
// encoder of `encoderBits`; a resampled signal always has more bits.
bool NeedsDither(int sourceBits, bool resampled, int encoderBits);
