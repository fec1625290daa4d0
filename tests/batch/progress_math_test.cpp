/*
 * Tests the pure progress calculations: the percent and speed texts, and ComputeProgressView,
 * which turns one ProgressSnapshot into the bars, the percent texts and, when due, the times. The
 * caller owns a report counter passed by reference, and each call adds one to it. Times are filled
 * in only when the counter reaches a multiple of ten or the snapshot is a file's final one, and
 * never in a file's first 100 ms. Percentages above 100 are clamped before they reach any bar,
 * text or ETA.
 */
#include <gtest/gtest.h>

#include "batch/ProgressMath.h"

namespace {

// Percents have two decimals and are padded to six characters, such as " 0.00%", and 130 is
// clamped to 100. Speeds get two decimals and a trailing "x", such as "  9.00x" and " 123.46x".
TEST(ProgressMath, PercentAndSpeedTexts)
{
    EXPECT_EQ(FormatPercent(0), " 0.00%");
    EXPECT_EQ(FormatPercent(42.126f), "42.13%");
    EXPECT_EQ(FormatPercent(130.0f), "100.00%") << "more samples than expected still shows 100 %";
    EXPECT_EQ(FormatSpeed(9.0f), "  9.00x");
    EXPECT_EQ(FormatSpeed(123.456f), " 123.46x");
}

// now is fixed at 1,000,000 ticks and each start tick is moved back by the given milliseconds, so
// fileMs and batchMs are the elapsed times.
ProgressSnapshot Inputs(float file, float batch, float fileSecs, float batchSecs, uint32_t fileMs, uint32_t batchMs,
                        bool final = false)
{
    ProgressSnapshot in;
    in.final = final;
    in.filePercent = file;
    in.batchPercent = batch;
    in.fileSeconds = fileSecs;
    in.batchSeconds = batchSecs;
    in.now = 1'000'000;
    in.fileStartTick = in.now - fileMs;
    in.batchStartTick = in.now - batchMs;
    return in;
}

// 54 s of audio in 6 s gives 9.00x. Reaching 30 % in 6 s leaves 6 × 70 / 30 = 14 s for the file,
// and reaching 15 % leaves 6 × 85 / 15 = 34 s for the batch. Going from 9 to 10 makes this the
// tenth report.
TEST(ProgressMath, WorkedExampleOnTheTenthReport)
{
    // Three minutes of audio, 30 % done after 6 seconds: 54 s of audio in 6 s.
    uint64_t counter = 9;
    const ProgressView v = ComputeProgressView(Inputs(30, 15, 54, 54, 6000, 6000), counter);
    EXPECT_EQ(counter, 10u);
    ASSERT_TRUE(v.times.valid);
    EXPECT_EQ(v.fileDone, "30.00%");
    EXPECT_EQ(v.fileBar, 30);
    EXPECT_EQ(v.times.fileSpeed, "  9.00x");
    EXPECT_EQ(v.times.fileElapsed, "00:00:06");
    ASSERT_TRUE(v.times.fileEta.has_value());
    EXPECT_EQ(*v.times.fileEta, "00:00:14");
    EXPECT_EQ(*v.times.batchEta, "00:00:34");
    EXPECT_EQ(v.times.taskbarValue, 15);
}

// Starting from 0, calls 1 to 9 give no times and call 10 does.
TEST(ProgressMath, OnlyEveryTenthReportTouchesTimes)
{
    uint64_t counter = 0;
    for (int i = 1; i <= 9; ++i)
        EXPECT_FALSE(ComputeProgressView(Inputs(50, 50, 10, 10, 5000, 5000), counter).times.valid) << i;
    EXPECT_TRUE(ComputeProgressView(Inputs(50, 50, 10, 10, 5000, 5000), counter).times.valid);
}

// The counter goes from 3 to 4, which is not a tenth report, yet final forces the times. 3 s in 40
// ms gives 75.00x for the file, and 3 s in 400 ms gives 7.50x for the batch.
TEST(ProgressMath, LastReportOfAFileAlwaysShowsItsTimes)
{
    uint64_t counter = 3;
    const ProgressView v = ComputeProgressView(Inputs(100, 100, 3, 3, 40, 400, true), counter);
    EXPECT_EQ(counter, 4u);
    ASSERT_TRUE(v.times.valid) << "a file converted in 40 ms still gets its speed";
    EXPECT_EQ(v.times.fileSpeed, " 75.00x");
    EXPECT_EQ(v.times.batchSpeed, "  7.50x");
}

// This would be the 20th report, but the file has run for only 100 ms, so no times are shown even
// though the batch has run for 5 s.
TEST(ProgressMath, NothingTimedInTheFirstTenthOfASecond)
{
    uint64_t counter = 19;
    const ProgressView v = ComputeProgressView(Inputs(1, 1, 0.1f, 0.1f, 100, 5000), counter);
    EXPECT_FALSE(v.times.valid);
    EXPECT_EQ(v.fileDone, " 1.00%");
}

// At 0 % no ETA can be derived, so both are left empty while the elapsed time is still shown.
TEST(ProgressMath, ZeroPercentLeavesTheEtaAlone)
{
    uint64_t counter = 29;
    const ProgressView v = ComputeProgressView(Inputs(0, 0, 0, 0, 2000, 2000), counter);
    ASSERT_TRUE(v.times.valid);
    EXPECT_FALSE(v.times.fileEta.has_value());
    EXPECT_FALSE(v.times.batchEta.has_value());
    EXPECT_EQ(v.times.fileElapsed, "00:00:02");
}

// 104.5 % shows as 100.00% with a full bar, and the ETA is zero rather than negative.
TEST(ProgressMath, OverfullPercentagesAreClamped)
{
    uint64_t counter = 39;
    const ProgressView v = ComputeProgressView(Inputs(104.5f, 101, 10, 10, 3000, 3000), counter);
    EXPECT_EQ(v.fileDone, "100.00%");
    EXPECT_EQ(v.fileBar, 100);
    EXPECT_EQ(v.batchBar, 100);
    EXPECT_EQ(*v.times.fileEta, "00:00:00");
}

} // namespace
