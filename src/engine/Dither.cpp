/*
 * Reduces full-scale 32-bit samples to fewer bits: Apply takes triangular noise from two masked
 * slices of each Next value, adds half a step, floors to a step and clamps at full scale.
 */
#include "engine/Dither.h"

#include <algorithm>

// Bits are clamped to 1-31 first; 16 bits gives a shift of 16 and a step of 65536.
Dither::Dither(int bits) : m_shift(32 - std::clamp(bits, 1, 31)), m_step(int64_t(1) << m_shift) {}

uint64_t Dither::Next()
{
    // xorshift64*: fast, and plenty for noise one step wide.
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    return m_state * 0x2545F4914F6CDD1Dull;
}

void Dither::Apply(int32_t* samples, uint32_t count)
{
    const uint64_t mask = uint64_t(m_step) - 1;
    const int64_t lowest = INT32_MIN;
    // INT32_MAX minus (step - 1) is a multiple of the step, so the clamped value stays one.
    const int64_t highest = int64_t(INT32_MAX) - mask; // the largest whole step
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t r = Next();
        const int64_t noise = int64_t(r & mask) - int64_t((r >> 32) & mask);
        int64_t v = int64_t(samples[i]) + noise + m_step / 2;
        v = (v >> m_shift) * m_step; // floor to a step (arithmetic shift)
        samples[i] = int32_t(std::clamp(v, lowest, highest));
    }
}

bool NeedsDither(int sourceBits, bool resampled, int encoderBits)
{
    // A 32-bit encoder never needs it; a 16-bit source into a 16-bit encoder needs it only when
    // resampled.
    return encoderBits < 32 && (resampled || sourceBits == 0 || sourceBits > encoderBits);
}
