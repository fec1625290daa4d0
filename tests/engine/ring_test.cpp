#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "engine/RingBuffer.h"

namespace {

struct RingCase;
void PrintTo(const RingCase& c, std::ostream* os);

struct RingCase {
    const char* name;
    uint32_t size;
    uint32_t startWrite, startRead; // positions before the step
    int prefill;                    // elements written before the step
    int writeCount;                 // elements offered to Write (-1: none)
    int readCount;                  // elements asked of Read (-1: none)
    uint32_t expectWritten, expectRead;
    uint32_t expectAvailable, expectFree;
    uint32_t expectWritePos; // write position after the step
};

void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

class RingEdgeCases : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingEdgeCases, Behaves)
{
    const RingCase& c = GetParam();
    RingBuffer<int, 1> ring(c.size);
    ring.SetPositionsForTest(c.startWrite, c.startRead);
    std::vector<int> src(64);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = int(i) + 1;
    if (c.prefill > 0) {
        ASSERT_EQ(ring.Write(src.data(), uint32_t(c.prefill)), uint32_t(c.prefill));
    }

    uint32_t written = 0, read = 0;
    if (c.writeCount >= 0)
        written = ring.Write(src.data(), uint32_t(c.writeCount));
    std::vector<int> dst(32, -7);
    if (c.readCount >= 0) {
        read = ring.Read(dst.data(), uint32_t(c.readCount));
        for (int i = int(read); i < c.readCount; ++i)
            EXPECT_EQ(dst[size_t(i)], 0) << "unfilled destination slot " << i << " must be zero";
    }
    EXPECT_EQ(written, c.expectWritten);
    EXPECT_EQ(read, c.expectRead);
    EXPECT_EQ(ring.Available(), c.expectAvailable);
    EXPECT_EQ(ring.FreeSpace(), c.expectFree);
    EXPECT_EQ(ring.WritePosition(), c.expectWritePos);
}

INSTANTIATE_TEST_SUITE_P(Table, RingEdgeCases,
                         ::testing::Values(
                             // size 4 holds exactly 4, then reports no space and refuses more
                             RingCase{"full_at_size", 4, 0, 0, 4, 1, -1, 0, 0, 4, 0, 4},
                             // 3 held, 10 asked: 3 come back, the rest of the destination is zero
                             RingCase{"short_read", 8, 0, 0, 3, -1, 10, 0, 3, 0, 8, 3},
                             // empty ring: nothing read, whole range zeroed
                             RingCase{"empty_read", 8, 0, 0, 0, -1, 10, 0, 0, 0, 8, 0},
                             // capacity 8, both positions at 6: 6 elements wrap (2 at the end, 4 at the start)
                             RingCase{"wrap_write", 7, 6, 6, 0, 6, -1, 6, 0, 6, 1, 4},
                             // a write larger than the free space stores only what fits
                             RingCase{"partial_write", 5, 0, 0, 2, 10, -1, 3, 0, 5, 0, 5},
                             // a wrapped block reads back whole
                             RingCase{"wrap_read", 7, 5, 5, 0, 6, 6, 6, 6, 0, 7, 3}),
                         [](const ::testing::TestParamInfo<RingCase>& i) { return std::string(i.param.name); });

TEST(RingBuffer, WrappedWriteLandsAtEndAndStart)
{
    RingBuffer<int, 1> ring(7); // capacity 8
    ring.SetPositionsForTest(6, 6);
    const int src[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(ring.Write(src, 6), 6u);
    int out[6] = {};
    ASSERT_EQ(ring.Read(out, 6), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], i + 1);
    EXPECT_EQ(ring.WritePosition(), 4u);
    EXPECT_EQ(ring.Available(), 0u);
}

TEST(RingBuffer, ResetEmptiesTheRing)
{
    RingBuffer<int, 1> ring(16);
    const int src[5] = {1, 2, 3, 4, 5};
    ring.Write(src, 5);
    int out[2];
    ring.Read(out, 2);
    ring.Reset();
    EXPECT_EQ(ring.Available(), 0u);
    EXPECT_EQ(ring.FreeSpace(), 16u);
    ASSERT_EQ(ring.Write(src, 5), 5u);
    int back[5];
    ASSERT_EQ(ring.Read(back, 5), 5u);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[4], 5);
}

TEST(RingBuffer, ProgramRingsHoldTheirFullSize)
{
    SampleRing ring(kSampleRingSize);
    EXPECT_EQ(ring.Capacity(), 1048576u);
    EXPECT_EQ(ring.FreeSpace(), 1048575u);
}

TEST(RingBuffer, SizeWhoseBytesOverflowFailsToAllocate)
{
    EXPECT_THROW((RingBuffer<int, 1>(0x40000000u)), std::bad_alloc);
}

// Producer and consumer on two threads, random block sizes, millions of
// samples: every sample must arrive exactly once and in order.
TEST(RingBuffer, TwoThreadStressKeepsOrder)
{
    constexpr uint32_t kTotal = 6'000'000;
    RingBuffer<int, 1> ring(4093); // small, so both sides wrap and wait a lot
    std::thread producer([&] {
        std::mt19937 rng(1);
        std::vector<int> block(700);
        uint32_t next = 0;
        while (next < kTotal) {
            const uint32_t want = std::min<uint32_t>(1 + rng() % 700, kTotal - next);
            for (uint32_t i = 0; i < want; ++i)
                block[i] = int(next + i);
            uint32_t sent = 0;
            while (sent < want) {
                const uint32_t n = ring.Write(block.data() + sent, want - sent);
                if (n == 0)
                    std::this_thread::yield();
                sent += n;
            }
            next += want;
        }
    });

    std::mt19937 rng(2);
    std::vector<int> block(900);
    uint32_t expected = 0;
    bool inOrder = true;
    while (expected < kTotal && inOrder) {
        const uint32_t want = 1 + rng() % 900;
        const uint32_t n = ring.Read(block.data(), want);
        if (n == 0) {
            std::this_thread::yield();
            continue;
        }
        for (uint32_t i = 0; i < n; ++i)
            if (block[i] != int(expected + i)) {
                inOrder = false;
                ADD_FAILURE() << "sample " << expected + i << " arrived as " << block[i];
                break;
            }
        expected += n;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected, kTotal);
    EXPECT_EQ(ring.Available(), 0u);
}

} // namespace
