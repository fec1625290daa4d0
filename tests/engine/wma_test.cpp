// The WMA component on its own: profiles, writing, reading, and what it does
// with files it cannot use. Outputs are checked with ffprobe/ffmpeg and TagLib.

#include <gtest/gtest.h>

#include <asffile.h>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <unistd.h>

#include "TestSupport.h"
#include "WmaTestSupport.h"
#include "base/Files.h"
#include "engine/wma/CodecBox.h"
#include "settings/EncoderTables.h"

namespace {

// Writes `seconds` of a two-tone signal through the box, converted by it to
// the selected profile's format.
void EncodeTone(CodecBox& box, const std::string& path, double seconds, int rate = 44100, int channels = 2)
{
    // Describes the interleaved 16-bit samples that WriteSamples will be given; the box is opened
    // only after this.
    box.SetPcmFormat(rate, channels);
    box.OpenForWriting(path);
    const auto pcm = TonePcm(seconds, rate, channels);
    // The count is of interleaved values, not frames.
    box.WriteSamples(pcm.data(), pcm.size());
    // Close finishes the file, and ffprobe reads it only after that.
    box.Close();
}

// Filled from ffprobe's key=value lines; anything else ffprobe prints is collected in errors.
struct DecodeCheck {
    std::string format, codec;
    int sampleRate = 0, channels = 0;
    long frames = 0; // packets decoded
    double duration = 0;
    std::string errors; // the decoder's complaints
};

// One ffprobe run that decodes every frame of the file (one process per file
// keeps the table of all profiles quick).
DecodeCheck ProbeByDecoding(const std::string& path)
{
    DecodeCheck r;
    // -count_frames makes ffprobe decode the whole stream to fill nb_read_frames, so decoding
    // problems surface. default=nw=1 prints bare key=value lines without section wrappers. 2>&1
    // folds the error lines into the same text.
    const std::string out = RunCommand("ffprobe -v error -count_frames -select_streams a:0"
                                       " -show_entries stream=codec_name,sample_rate,channels,nb_read_frames"
                                       " -show_entries format=format_name,duration -of default=nw=1 " +
                                       ShellQuote(path) + " 2>&1");
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // A line without '=' gets an empty key and so falls through to errors.
        const std::string key = eq == std::string::npos ? "" : line.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
        if (key == "codec_name")
            r.codec = value;
        else if (key == "sample_rate")
            r.sampleRate = std::atoi(value.c_str());
        else if (key == "channels")
            r.channels = std::atoi(value.c_str());
        else if (key == "nb_read_frames")
            r.frames = std::atol(value.c_str());
        else if (key == "format_name")
            r.format = value;
        else if (key == "duration")
            r.duration = std::atof(value.c_str());
        else
            r.errors += line + "\n";
    }
    return r;
}

TEST(WmaProfiles, FileHoldsThePresetListWithEncodableBitrates)
{
    CodecBox box;
    box.LoadProfileFile(WAVORIN_PROFILE_SOURCE);
    const auto& profiles = box.Profiles();
    // The file holds exactly as many profiles as the preset list.
    ASSERT_EQ(profiles.size(), kWmaPresetCount);
    for (size_t i = 0; i < profiles.size(); ++i) {
        const WmaProfile& p = profiles[i];
        SCOPED_TRACE(p.description);
        // Numbers run without gaps from kWmaFirstProfile, in file order.
        EXPECT_EQ(p.number, int(i) + kWmaFirstProfile);
        // The preset list's text without its leading space.
        EXPECT_EQ(" " + p.description, kWmaPresetTexts[i]);
        // The numbers agree with what the text promises.
        int kbps = 0, hz = 0;
        // Both numbers must parse out of the description. "WMA 9.2  128kbps; 44100 Hz; Stereo;
        // CBR;" gives 128 and 44100, so the bitrate below is 128000. A text saying 0kbps gives
        // max(24000, 0) = 24000.
        ASSERT_EQ(std::sscanf(p.description.c_str(), "WMA 9.2 %dkbps; %d Hz;", &kbps, &hz), 2);
        EXPECT_EQ(p.sampleRate, hz);
        // The channel count follows the word Stereo in the text; any other text means one channel.
        EXPECT_EQ(p.channels, p.description.find("Stereo") != std::string::npos ? 2 : 1);
        // Below 24 kbit/s the WMA encoder refuses to work; those profiles use its minimum.
        EXPECT_EQ(p.bitrate, std::max(24000, kbps * 1000));
    }
}

// The summary describes a profile without choosing it: each task carries its own.
TEST(WmaProfiles, SummaryTextDescribesTheProfileAndSelectsNothing)
{
    CodecBox box;
    box.LoadProfileFile(WAVORIN_PROFILE_SOURCE);
    // The summary is "WMA:  " followed by the description looked up by number.
    EXPECT_EQ(WmaSummaryText(box, 47), "WMA:  WMA 9.2  128kbps; 44100 Hz; Stereo; CBR;");
    // Building the summary leaves no profile selected.
    EXPECT_THROW(box.GetProfileDescription(), CodecBoxError) << "nothing selected";
    EXPECT_EQ(WmaSummaryText(box, 12), "WMA:  WMA 9.2    0kbps;  8000 Hz;   Mono; CBR;");
    // An unknown number throws from the summary just as from SelectProfile.
    EXPECT_THROW(WmaSummaryText(box, 56), CodecBoxError);
    box.SelectProfile(30);
    // 56 is refused after 30 was selected.
    EXPECT_THROW(box.SelectProfile(56), CodecBoxError);
    // A refused number leaves the earlier choice in place.
    EXPECT_EQ(box.GetProfileDescription(), "WMA 9.2   24kbps; 32000 Hz; Stereo; CBR;");
}

TEST(WmaProfiles, UnknownNumbersAndMissingSelectionAreErrors)
{
    CodecBox box;
    // Selecting before any profile file is loaded throws.
    EXPECT_THROW(box.SelectProfile(47), CodecBoxError) << "nothing loaded yet";
    box.LoadProfileFile(WAVORIN_PROFILE_SOURCE);
    // Loading a profile file selects nothing by itself.
    EXPECT_THROW(box.GetProfileDescription(), CodecBoxError);
    TempDir dir;
    // Opening for writing without a selected profile throws before any file is created.
    EXPECT_THROW(box.OpenForWriting(dir.file("out.wma")), CodecBoxError);
    EXPECT_FALSE(FileExists(dir.file("out.wma")));
    // 0, 11, 56 and -1 are each refused.
    for (long n : {0L, 11L, 56L, -1L})
        EXPECT_THROW(box.SelectProfile(n), CodecBoxError) << n;
}

// Every profile gives a file that ffmpeg decodes without complaint, in the
// profile's rate and channel count. Very short input keeps this quick.
TEST(WmaProfiles, EveryProfileWritesAValidFile)
{
    TempDir dir;
    CodecBox box;
    box.LoadProfileFile(WAVORIN_PROFILE_SOURCE);
    ASSERT_EQ(box.Profiles().size(), kWmaPresetCount);
    // One box is reused for every profile, reselecting before each file.
    for (const WmaProfile& p : box.Profiles()) {
        SCOPED_TRACE("profile " + std::to_string(p.number));
        const std::string out = dir.file("p" + std::to_string(p.number) + ".wma");
        box.SelectProfile(p.number);
        // The input is always 0.1 s of 44100 Hz stereo, whatever the profile's rate and channels,
        // so the box's conversion runs for each one.
        ASSERT_NO_THROW(EncodeTone(box, out, 0.1));
        const DecodeCheck probe = ProbeByDecoding(out);
        EXPECT_EQ(probe.format, "asf");
        EXPECT_EQ(probe.codec, "wmav2");
        // Rate and channels come out as the profile says, not as the input was.
        EXPECT_EQ(probe.sampleRate, p.sampleRate);
        EXPECT_EQ(probe.channels, p.channels);
        EXPECT_EQ(probe.errors, "");
        // The header length matches the input within 2 ms; it is not rounded up to whole codec
        // frames.
        EXPECT_NEAR(probe.duration, 0.1, 0.002);
        // A lead-in packet and enough packets for 0.1 s of audio.
        EXPECT_GE(probe.frames, 2);
    }
}

// One malformed profile text and the piece of the error message it must raise.
struct BadProfileCase {
    const char* name;
    const char* text;
    const char* expect; // part of the message
};

void PrintTo(const BadProfileCase& c, std::ostream* os) { *os << c.name; }

class WmaBadProfileFile : public ::testing::TestWithParam<BadProfileCase> {};

TEST_P(WmaBadProfileFile, IsRefusedNamingTheLine)
{
    const BadProfileCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("bad.prx");
    WriteFileBytes(path, c.text);
    CodecBox box;
    // A good file is loaded and 47 selected first, so the test can see that the failed load
    // changes neither.
    box.LoadProfileFile(WAVORIN_PROFILE_SOURCE);
    box.SelectProfile(47);
    try {
        box.LoadProfileFile(path);
        // Reaching this point means the malformed text was accepted.
        FAIL() << "loaded a malformed profile file";
    } catch (const FfmpegError& e) {
        // Only a substring is compared, so the file name and prefix around it may vary.
        EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
    // The profiles loaded before stay usable.
    EXPECT_EQ(box.Profiles().size(), kWmaPresetCount);
    // The failed load leaves both the earlier list and the selection as they were.
    EXPECT_EQ(box.GetProfileDescription(), "WMA 9.2  128kbps; 44100 Hz; Stereo; CBR;");
}

INSTANTIATE_TEST_SUITE_P(
    Table, WmaBadProfileFile,
    ::testing::Values(
        BadProfileCase{"letters_for_a_rate", "# ok\n47 44100 2 128000 Fine;\n48 fast 2 128000 Bad;\n",
                       "line 3: the sample rate \"fast\" is not a whole number"},
        BadProfileCase{"number_out_of_range", "\n56 44100 2 128000 Too high;\n", "line 2: profile number 56"},
        BadProfileCase{"no_description", "47 44100 2 128000\n", "line 1: the description is missing"},
        BadProfileCase{"three_fields", "47 44100 2\n", "line 1: expected a number"},
        BadProfileCase{"three_channels", "47 44100 3 128000 Surround;\n", "line 1: channel count 3"},
        BadProfileCase{"twice", "47 44100 2 128000 A;\n47 44100 2 96000 B;\n", "line 2: profile 47 is defined twice"},
        BadProfileCase{"comments_only", "# nothing here\n\n", "holds no profiles"}),
    [](const ::testing::TestParamInfo<BadProfileCase>& i) { return std::string(i.param.name); });

TEST(WmaProfiles, ParserReadsTheTextAlone)
{
    // No file and no FFmpeg: the parser works on the text.
    std::istringstream text("# rate refused below 24000, see the file\n"
                            "\n"
                            "  47 44100 2 128000 WMA 9.2  128kbps; 44100 Hz; Stereo; CBR;  \n"
                            "12\t8000\t1\t24000\tWMA 9.2    0kbps;  8000 Hz;   Mono; CBR;\n");
    // The second argument is only the name used in error messages. Comment and blank lines are
    // skipped, and fields may be split by spaces or tabs. Whitespace at either end of a line goes,
    // while the runs of spaces inside a description stay.
    const std::vector<WmaProfile> profiles = ParseWmaProfiles(text, "test.prx");
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].number, 47);
    EXPECT_EQ(profiles[0].sampleRate, 44100);
    EXPECT_EQ(profiles[0].channels, 2);
    EXPECT_EQ(profiles[0].bitrate, 128000);
    EXPECT_EQ(profiles[0].description, "WMA 9.2  128kbps; 44100 Hz; Stereo; CBR;");
    EXPECT_EQ(profiles[1].number, 12);
    EXPECT_EQ(profiles[1].description, "WMA 9.2    0kbps;  8000 Hz;   Mono; CBR;");

    // The same number, 30, on two lines.
    std::istringstream twice("30 22050 1 32000 A\n30 22050 1 32000 B\n");
    try {
        ParseWmaProfiles(twice, "twice.prx");
        ADD_FAILURE() << "a number defined twice is accepted";
    } catch (const FfmpegError& e) {
        // The exact message form is "Profile file <name>, line <n>: <reason>".
        EXPECT_STREQ(e.what(), "Profile file twice.prx, line 2: profile 30 is defined twice");
    }
}

TEST(WmaProfiles, MissingProfileFileIsAnError)
{
    CodecBox box;
    TempDir dir;
    try {
        // The file is missing, so the message must carry the system's reason.
        box.LoadProfileFile(dir.file("Wavorin.prx"));
        FAIL();
    } catch (const FfmpegError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
}

TEST(WmaWriter, BitrateTheEncoderRefusesIsAnErrorWithoutAFile)
{
    TempDir dir;
    const std::string prx = dir.file("low.prx");
    // 16000 bit/s is under the encoder's minimum.
    WriteFileBytes(prx, "30 32000 2 16000 Too low;\n");
    CodecBox box;
    box.LoadProfileFile(prx);
    box.SelectProfile(30);
    box.SetPcmFormat(44100, 2);
    try {
        // The refusal comes when opening, not when selecting: SelectProfile(30) succeeded above.
        box.OpenForWriting(dir.file("out.wma"));
        FAIL() << "the encoder took 16 kbit/s";
    } catch (const FfmpegError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("refused profile 30"), std::string::npos) << msg;
        // The message carries both the profile number and the encoder's own reason.
        EXPECT_NE(msg.find("bitrate too low"), std::string::npos) << msg;
    }
    EXPECT_FALSE(box.IsOpen());
    EXPECT_FALSE(FileExists(dir.file("out.wma")));
}

TEST(WmaWriter, FailuresOfTheFileAreErrors)
{
    TempDir dir;
    CodecBox box;
    box.LoadProfileFile(WAVORIN_PROFILE_SOURCE);
    box.SelectProfile(47);
    box.SetPcmFormat(44100, 2);
    // A missing folder throws FfmpegError, and the box stays closed.
    EXPECT_THROW(box.OpenForWriting(dir.file("no/such/folder/out.wma")), FfmpegError);
    EXPECT_FALSE(box.IsOpen());
    const int16_t samples[4] = {};
    // Writing or reading on a closed box throws CodecBoxError, a different type from the
    // file-level FfmpegError.
    EXPECT_THROW(box.WriteSamples(samples, 4), CodecBoxError) << "nothing open";
    std::vector<int16_t> read;
    EXPECT_THROW(box.ReadSamples(128, read), CodecBoxError) << "nothing open";
    // A rate or a channel count of zero is refused.
    EXPECT_THROW(box.SetPcmFormat(0, 2), CodecBoxError);
    EXPECT_THROW(box.SetPcmFormat(44100, 0), CodecBoxError);
}

// The first and the last few milliseconds of the audio survive the encoder,
// and the file claims no more time than the audio had.
TEST(WmaWriter, KeepsTheWholeAudio)
{
    TempDir dir;
    CodecBox box;
    box.LoadProfileFile(WAVORIN_PROFILE_SOURCE);
    box.SelectProfile(38); // 44100 Hz stereo
    const int rate = 44100;
    const int frames = rate; // one second: a 20 ms burst at each end, silence between
    std::vector<int16_t> pcm(size_t(frames) * 2, 0);
    // 44100 / 50 = 882 frames, which is 20 ms.
    const int burst = rate / 50;
    // Both channels get the same sine at amplitude 12000 in the first and last 882 frames;
    // everything between stays zero.
    for (int i = 0; i < frames; ++i)
        if (i < burst || i >= frames - burst)
            pcm[2 * size_t(i)] = pcm[2 * size_t(i) + 1] = int16_t(12000 * std::sin(i * 0.3));
    const std::string out = dir.file("bursts.wma");
    box.SetPcmFormat(rate, 2);
    box.OpenForWriting(out);
    box.WriteSamples(pcm.data(), pcm.size());
    box.Close();

    // The header length is within 2 ms of one second.
    EXPECT_NEAR(ProbeAudio(out).duration, 1.0, 0.002);
    // Decoding to one channel makes each index one frame, comparable with frames and burst.
    const std::vector<int16_t> decoded = DecodeWithFfmpeg(out, 1); // mono
    // All 44100 frames must come back.
    ASSERT_GE(decoded.size(), size_t(frames));
    // The encoder fills its last frame (2048 samples here) with silence.
    EXPECT_LT(decoded.size(), size_t(frames + 2048));
    // Returns the largest absolute sample in [from, to).
    auto peak = [&](size_t from, size_t to) {
        int m = 0;
        for (size_t i = from; i < to; ++i)
            m = std::max(m, std::abs(int(decoded[i])));
        return m;
    };
    // Over 4000 in the first 20 ms means the start was not cut.
    EXPECT_GT(peak(0, size_t(burst)), 4000) << "the first frame of the audio was lost";
    // The middle, from frame 2646 to 41454 (three bursts in from each end), must stay under 1500,
    // so neither burst moved into it. The two-burst margin leaves room around each burst.
    EXPECT_LT(peak(size_t(burst) * 3, size_t(frames - 3 * burst)), 1500) << "audio is not where it was";
    // The last 20 ms must also reach over 4000.
    EXPECT_GT(peak(size_t(frames - burst), size_t(frames)), 4000) << "the end of the audio was lost";
}

TEST(WmaWriter, OutputTakesAsfTags)
{
    TempDir dir;
    CodecBox box;
    box.LoadProfileFile(WAVORIN_PROFILE_SOURCE);
    // This profile gives 44100 Hz stereo, as the checks below expect.
    box.SelectProfile(34);
    const std::string out = dir.file("tagged.wma");
    // TagLib leaves the header's file size as it was; ffmpeg distrusts the
    // header's duration once the real size is 5 % off, so the file must be
    // large next to the tags.
    EncodeTone(box, out, 2.0);
    {
        // The inner block closes TagLib's file before the reopen below reads what was saved.
        TagLib::ASF::File f(out.c_str());
        ASSERT_TRUE(f.isValid());
        ASSERT_NE(f.tag(), nullptr);
        ASSERT_NE(f.audioProperties(), nullptr);
        EXPECT_EQ(f.audioProperties()->sampleRate(), 44100);
        EXPECT_EQ(f.audioProperties()->channels(), 2);
        // TagLib must see exactly 2000 ms.
        EXPECT_EQ(f.audioProperties()->lengthInMilliseconds(), 2000);
        // A UTF-8 title with non-ASCII letters tests the text encoding both ways.
        f.tag()->setTitle(TagLib::String("Grüße", TagLib::String::UTF8));
        f.tag()->setArtist("Someone");
        f.tag()->setAlbum("Somewhere");
        f.tag()->setAttribute("WM/TrackNumber", TagLib::String("3"));
        ASSERT_TRUE(f.save());
    }
    TagLib::ASF::File f(out.c_str());
    ASSERT_TRUE(f.isValid());
    // to8Bit(true) returns UTF-8.
    EXPECT_EQ(f.tag()->title().to8Bit(true), "Grüße");
    EXPECT_EQ(f.tag()->artist().to8Bit(true), "Someone");
    EXPECT_EQ(f.tag()->album().to8Bit(true), "Somewhere");
    // Still a clean WMA file after TagLib rewrote its header.
    const ProbeResult probe = ProbeAudio(out, true);
    EXPECT_EQ(probe.codec, "wmav2");
    EXPECT_EQ(probe.errors, "");
    EXPECT_NEAR(probe.duration, 2.0, 0.002);
    // ffprobe reads the title as a second, independent reader; csv=p=0 prints the bare value and a
    // newline.
    int status = 0;
    const std::string title =
        RunCommand("ffprobe -v error -show_entries format_tags=title -of csv=p=0 " + ShellQuote(out), &status);
    EXPECT_EQ(title, "Grüße\n");
}

TEST(WmaReader, PropertiesOfAWmaFile)
{
    struct Case {
        const char* name;
        long rate, channels;
    };
    for (const Case& c : {Case{"stereo44k_3s.wma", 44100, 2}, Case{"mono22k_2s.wma", 22050, 1}}) {
        SCOPED_TRACE(c.name);
        const std::string path = Fixture(c.name);
        CodecBox box;
        // No PCM format is set, so the reported properties are the file's own.
        box.OpenForReading(path);
        EXPECT_TRUE(box.IsOpen());
        EXPECT_EQ(box.GetSampleRate(), c.rate);
        EXPECT_EQ(box.GetChannels(), c.channels);
        const double probed = ProbeAudio(path).duration;
        // Duration within 1 ms of ffprobe's.
        EXPECT_NEAR(box.GetDurationMs(), probed * 1000.0, 1.0);
        // The sample count is per channel, seconds times rate, allowed a millisecond's worth: 44
        // at 44100 Hz.
        EXPECT_NEAR(double(box.GetSampleCount()), probed * double(c.rate), double(c.rate) / 1000.0);
        box.Close();
        EXPECT_FALSE(box.IsOpen());
        // Property queries on a closed box throw FfmpegError.
        EXPECT_THROW(box.GetChannels(), FfmpegError);
    }
}

TEST(WmaReader, SamplesMatchAnIndependentDecodeIn128FrameBlocks)
{
    const std::string path = Fixture("stereo44k_3s.wma");
    CodecBox box;
    // This is the file's own format, so samples pass unconverted and can be compared bit for bit.
    box.SetPcmFormat(44100, 2);
    box.OpenForReading(path);
    std::vector<int16_t> all, block;
    size_t calls = 0;
    for (;;) {
        // Asks for 128 frames, which in stereo is up to 256 values; an empty block marks the end.
        box.ReadSamples(128, block);
        ++calls;
        ASSERT_LE(block.size(), 256u);
        if (block.empty())
            break;
        all.insert(all.end(), block.begin(), block.end());
    }
    // A further read after the end stays empty.
    box.ReadSamples(128, block);
    EXPECT_TRUE(block.empty());
    box.Close();
    // ffmpeg's own decode to 16-bit stereo is the reference.
    const std::vector<int16_t> reference = DecodeWithFfmpeg(path, 2);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(all.size(), reference.size());
    EXPECT_TRUE(all == reference) << "decoded samples differ from ffmpeg's";
    // With at most 256 values a block, at least all/256 calls were needed.
    EXPECT_GE(calls, all.size() / 256);
}

TEST(WmaReader, ConvertsToTheRequestedFormat)
{
    const std::string path = Fixture("stereo44k_3s.wma");
    // Frames decoded at the file's own 44100 Hz.
    const long reference = DecodedFrames(path);
    CodecBox box;
    // Half the rate and one channel.
    box.SetPcmFormat(22050, 1);
    box.OpenForReading(path);
    std::vector<int16_t> block;
    long total = 0;
    for (;;) {
        box.ReadSamples(128, block);
        // In mono, a 128-frame block holds at most 128 values.
        ASSERT_LE(block.size(), 128u);
        if (block.empty())
            break;
        total += long(block.size());
    }
    // Halving the rate halves the frame count, with 64 frames of slack.
    EXPECT_NEAR(double(total), reference / 2.0, 64.0);
}

// Files the component cannot use are errors when opened or read, never a crash.
TEST(WmaReader, BadFilesAreErrors)
{
    TempDir dir;
    const std::vector<BadWma> cases = MakeBadWmaFiles(dir);
    for (const BadWma& c : cases) {
        SCOPED_TRACE(c.name);
        CodecBox box;
        std::string message;
        // The error may come from OpenForReading or from any later ReadSamples; either is caught
        // here.
        try {
            box.SetPcmFormat(44100, 2);
            box.OpenForReading(c.path);
            std::vector<int16_t> block;
            do
                box.ReadSamples(128, block);
            while (!block.empty());
        } catch (const FfmpegError& e) {
            message = e.what();
        }
        EXPECT_NE(message, "") << "read without an error";
        // The message names the file.
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
        // Close is allowed after an error, and the box ends closed.
        box.Close();
        EXPECT_FALSE(box.IsOpen());
    }
    // And a missing file.
    CodecBox box;
    try {
        box.OpenForReading(dir.file("gone.wma"));
        FAIL();
    } catch (const FfmpegError& e) {
        // A missing file's message carries the system's reason.
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(box.IsOpen());
}

TEST(WmaReader, AReaderCanBeReusedAfterAnError)
{
    TempDir dir;
    // 4096 bytes of 'x' are not a media file.
    WriteFileBytes(dir.file("junk.wma"), std::string(4096, 'x'));
    CodecBox box;
    EXPECT_THROW(box.OpenForReading(dir.file("junk.wma")), FfmpegError);
    // The same box opens a good file right after the failed open.
    box.OpenForReading(Fixture("mono22k_2s.wma"));
    EXPECT_EQ(box.GetChannels(), 1);
}

TEST(WmaReader, AComponentLivingUntilTheProcessEndsClosesCleanly)
{
    // FFmpeg's error line is kept per thread; a component destroyed as the
    // process exits (after the thread's own objects) must not touch it then.
    // The sanitizer run watches the exit.
    static CodecBox box;
    TempDir dir;
    WriteFileBytes(dir.file("junk.wma"), std::string(4000, 'x'));
    // The failed open happens on the test thread, while the static box is destroyed only at
    // process exit.
    EXPECT_THROW(box.OpenForReading(dir.file("junk.wma")), FfmpegError);
}

TEST(ProgramFiles, ProfileFileLiesNextToTheExecutable)
{
    char exe[4096];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string dir(exe, size_t(n));
    // Cutting at the last slash keeps only the executable's folder.
    dir.erase(dir.rfind('/'));
    EXPECT_EQ(FindProgramFile("Wavorin.prx"), dir + "/Wavorin.prx");
    // A name that is not found gives an empty string.
    EXPECT_EQ(FindProgramFile("no-such-file.prx"), "");
    // The copy is the source's file.
    EXPECT_EQ(ReadFileBytes(FindProgramFile("Wavorin.prx")), ReadFileBytes(WAVORIN_PROFILE_SOURCE));
}

} // namespace
