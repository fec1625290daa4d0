/*
 * Checks the fixed encoder tables and the texts built from them: the automatic sample-rate choice,
 * the output extensions, the MP3 summary line for given bitrate, frequency and channel indices,
 * and that the list texts agree with the numeric tables at each index.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/AppSettings.h"
#include "settings/EncoderTables.h"
#include "engine/mp3/Mp3Formats.h"

namespace {

TEST(EncoderTables, AutoSampleRatePicksTheNextTableRate)
{
    // A source rate goes up to the nearest table rate at or above it, and anything above 48000
    // comes down to 48000. For example, 44000 gives 44100, 11026 gives 12000 and 96000 gives
    // 48000.
    const struct {
        uint32_t source, expect;
    } cases[] = {{44100, 44100}, {44000, 44100}, {7000, 8000},   {96000, 48000}, {22050, 22050},
                 {23000, 24000}, {48000, 48000}, {48001, 48000}, {8000, 8000},   {11026, 12000}};
    for (const auto& c : cases)
        EXPECT_EQ(AutoSampleRate(c.source), c.expect) << "source " << c.source;
}

TEST(EncoderTables, OutputExtensions)
{
    EXPECT_STREQ(OutputExtension(2), "mp3");
    EXPECT_STREQ(OutputExtension(3), "wma");
}

TEST(EncoderTables, Mp3SummaryTexts)
{
    // The rows hold stored indices, not raw values: bits 0 is 8 kbps and freq 1 is 8000 Hz, and
    // the numbers are padded to a fixed width.
    struct Case {
        int16_t bits, freq, channel;
        const char* expect;
    } cases[] = {
        {11, 0, 0, "MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel;"},
        {11, 8, 3, "MP3:  CBR 128 kbps; 44100 Hz; Joint Stereo;"},
        {0, 1, 1, "MP3:  CBR   8 kbps;  8000 Hz; Mono;"},
        {16, 9, 4, "MP3:  CBR 320 kbps; 48000 Hz; Dual Channel;"},
        {12, 0, 2, "MP3:  CBR 160 kbps; Automatic Frequency; Stereo;"},
        {11, 0, 7, "MP3:  CBR 128 kbps; Automatic Frequency;"}, // unknown channel mode: nothing appended
    };
    for (const auto& c : cases) {
        AppSettings s;
        s.LameBits = c.bits;
        s.Freq = c.freq;
        s.LameChannel = c.channel;
        EXPECT_EQ(Mp3SummaryText(s), c.expect);
    }
    // StatusPaneText puts two spaces in front of the summary.
    EXPECT_EQ(StatusPaneText(Mp3SummaryText(AppSettings())),
              "  MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel;");
}

TEST(EncoderTables, ListsLineUpWithStoredValues)
{
    // The list index is the stored value; the texts carry the table's numbers.
    for (size_t i = 0; i < kMp3BitrateCount; ++i)
        EXPECT_EQ(std::stoi(kMp3BitrateTexts[i]), kMp3Bitrates[i]);
    // Skips index 0, which the summary texts show as Automatic Frequency.
    for (size_t i = 1; i < kMp3FrequencyCount; ++i)
        EXPECT_EQ(std::stoul(kMp3FrequencyTexts[i]), kMp3Frequencies[i]);
    EXPECT_EQ(kMp3Bitrates[11], 128);
    // Profile 47 (the default) is list row 35; profile 12 is row 0.
    EXPECT_STREQ(kWmaPresetTexts[47 - kWmaFirstProfile], " WMA 9.2  128kbps; 44100 Hz; Stereo; CBR;");
    EXPECT_STREQ(kWmaPresetTexts[0], " WMA 9.2    0kbps;  8000 Hz;   Mono; CBR;");
    EXPECT_STREQ(kWmaPresetTexts[kWmaPresetCount - 1], " WMA 9.2  320kbps; 44100 Hz; Stereo; CBR;");
}

} // namespace
