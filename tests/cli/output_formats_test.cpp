// Every output format as a user gets it from wavorin-cli: the stream checked
// with ffprobe and ffmpeg, the tags with mutagen.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "CliProcess.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Result of one CLI run; status stays -1 and both texts stay empty when WaitCli reports failure,
// so every later status assertion fails instead of reading stale files.
struct CliRun {
    int status = -1;
    std::string out, err;
};

// Runs the CLI with args and the environment CliEnv builds from home, capturing stdout and stderr
// in files inside work. A test can reuse the same work directory for several runs.
CliRun RunCli(const TempDir& home, const TempDir& work, const std::vector<std::string>& args)
{
    const pid_t pid =
        SpawnCli(WAVORIN_CLI, args, {CliEnv(home.path()), work.file("stdout"), -1, work.file("stderr"), false});
    int status = 0;
    CliRun r;
    // On failure the default CliRun goes back, with status -1 and no output.
    if (!WaitCli(pid, 120, status))
        return r;
    r.status = ExitStatusOf(status);
    // Both captured streams are read only after the process has been waited for, so the files are
    // complete.
    ReadCliOutput(work.file("stdout"), work.file("stderr"), r.out, r.err);
    return r;
}

// One line from ffprobe: codec|rate|channels|bits, bits being the raw sample
// bits where the codec keeps them (0 for a lossy codec).
std::string StreamOf(const std::string& path)
{
    // Both bit fields are asked for because which one ffprobe fills depends on the codec. StreamOf
    // reads its own fallback between them.
    const std::string out = RunCommand(
        "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels,"
        "bits_per_raw_sample,bits_per_sample -of default=nw=1 " +
        ShellQuote(path));
    // Looks up the first "key=" in ffprobe's output and returns "?" when it is absent.
    auto field = [&](const std::string& key) {
        const size_t at = out.find(key + "=");
        if (at == std::string::npos)
            return std::string("?");
        const size_t start = at + key.size() + 1;
        // The value runs up to the next newline; if none follows, find gives npos and substr takes
        // the rest of the text. For "codec_name=flac\n...", start is 11 and the newline is at 15,
        // giving "flac".
        return out.substr(start, out.find('\n', start) - start);
    };
    // Falls back to bits_per_sample when the raw field is unusable. A lossy stream ends as "0",
    // whether that field reports 0 or N/A.
    std::string bits = field("bits_per_raw_sample");
    if (bits == "N/A" || bits == "0" || bits == "?")
        bits = field("bits_per_sample");
    if (bits == "N/A" || bits == "?")
        bits = "0";
    return field("codec_name") + "|" + field("sample_rate") + "|" + field("channels") + "|" + bits;
}

std::string DecodedMd5(const std::string& path)
{
    // stderr is merged into the result, so an ffmpeg error makes the two compared strings differ
    // rather than match as two empty hashes.
    return RunCommand("ffmpeg -v error -nostdin -i " + ShellQuote(path) + " -map 0:a -f md5 - 2>&1");
}

// Title, artists, the source's own MOOD field and the number of pictures,
// as mutagen reads them from whichever tag the file has.
std::string TagsOf(const std::string& path)
{
    // Tries the Vorbis-comment, MP4 and ID3 spellings of each key and joins several values with
    // '|', so "One|Two" means two values and "One;Two" means one. A missing key prints '-'.
    // Pictures from FLAC blocks, Vorbis picture comments, covr atoms and APIC frames are summed.
    static const char* const kScript = R"(import sys, mutagen
f = mutagen.File(sys.argv[1])
t = f.tags
def get(*keys):
    for k in keys:
        if t is not None and k in t:
            v = t[k]
            vals = v.text if hasattr(v, 'text') else v
            return '|'.join(x.decode() if isinstance(x, bytes) else str(x) for x in vals)
    return '-'
pics = len(getattr(f, 'pictures', []) or [])
if t is not None:
    pics += len(t.get('metadata_block_picture', [])) + len(t.get('covr', []))
    pics += len([k for k in t.keys() if k.startswith('APIC')])
print('%s;%s;%s;%d' % (get('title', 'TITLE', '\xa9nam', 'TIT2'), get('artist', 'ARTIST', '\xa9ART', 'TPE1'),
      get('mood', 'MOOD', '----:com.apple.iTunes:MOOD', 'TXXX:MOOD'), pics), end='')
)";
    return RunCommand("/usr/bin/python3 -c " + ShellQuote(kScript) + " " + ShellQuote(path) + " 2>&1");
}

// A tone made by ffmpeg's lavfi source ("sine=..." and the output options) into `path`.
bool MakeSine(const std::string& sineAndOptions, const std::string& path)
{
    int status = -1;
    // sineAndOptions is left unquoted so the shell splits its output options into separate ffmpeg
    // arguments, while the path is quoted. Only the exit status decides success.
    RunCommand("ffmpeg -nostdin -v error -f lavfi -i " + sineAndOptions + " " + ShellQuote(path), &status);
    return status == 0;
}

struct FormatCase {
    const char* name;
    const char* word;      // --format
    const char* extension;
    // The stream fields are compared verbatim with StreamOf's codec|rate|channels|bits line.
    const char* hiresStream; // from the 24-bit 96 kHz FLAC
    const char* lossyStream; // from the 44.1 kHz MP3
    bool lossless;
    // For AAC, one 1024-sample frame at 44100 Hz is about 0.0232 s, under the 0.024 given.
    // Lossless cases use 0, so EXPECT_NEAR demands an exact length.
    double frameSeconds; // one encoded frame at the output's rate: how far the decoded length may stray
};

// Lets gtest print a failing parameter by its name rather than its raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class OutputFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(OutputFormats, KeepPrecisionLengthTagsAndPictures)
{
    const FormatCase& c = GetParam();
    TempDir home, work;
    // The tiny MP3 is converted but never inspected. It only makes the batch hold two lossy
    // sources for the note count below.
    const CliRun r = RunCli(home, work,
                         {"--format", c.word, "--output", work.file("out"), Fixture("hires24_96k_2s.flac"),
                          Fixture("hires_copy44k_2s.mp3"), Fixture("tiny44k_1s.mp3")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Outputs keep the source's stem under out/ and take the format's extension.
    const std::string hires = work.file(std::string("out/hires24_96k_2s.") + c.extension);
    const std::string lossy = work.file(std::string("out/hires_copy44k_2s.") + c.extension);

    EXPECT_EQ(StreamOf(hires), c.hiresStream);
    EXPECT_EQ(StreamOf(lossy), c.lossyStream);
    if (c.lossless) {
        EXPECT_EQ(DecodedMd5(hires), DecodedMd5(Fixture("hires24_96k_2s.flac"))) << "a lossless copy is bit-exact";
    }

    // Gapless: what a player decodes is the source's length within one frame.
    EXPECT_NEAR(DecodedSeconds(hires), 2.0, c.frameSeconds);
    // The lossy source is compared with its own decoded length rather than 2.0, since an MP3
    // source need not decode to exactly two seconds.
    EXPECT_NEAR(DecodedSeconds(lossy), DecodedSeconds(Fixture("hires_copy44k_2s.mp3")), c.frameSeconds);

    // Several artists stay several where the tag holds several values.
    EXPECT_EQ(TagsOf(hires), "Hi Title;One|Two;Calm;1");
    // The expected text differs from the FLAC one only in the separator: ';' inside one value
    // instead of '|' between two.
    EXPECT_EQ(TagsOf(lossy), "Hi Title;One;Two;Calm;1") << "the MP3's one text with a semicolon stays one text";
    EXPECT_EQ(r.err.find("Tag field"), std::string::npos) << r.err;
    // " @ 0x" is the pointer part of FFmpeg's context-prefixed log lines. Its absence shows that
    // the library's own logging did not reach stderr.
    EXPECT_EQ(r.err.find(" @ 0x"), std::string::npos) << "FFmpeg's own log stays quiet: " << r.err;

    // Two lossy sources into a lossless format: one note for the batch.
    size_t notes = 0;
    // Counts every occurrence; stepping one past each match keeps the search from finding the same
    // one again.
    for (size_t at = 0; (at = r.out.find("keeps the quality it has", at)) != std::string::npos; ++at)
        ++notes;
    EXPECT_EQ(notes, c.lossless ? 1u : 0u) << r.out;
}

// The lambda names each instance by its case name, e.g. .../flac, so a failure points at one
// format.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputFormats,
    ::testing::Values(FormatCase{"flac", "flac", "flac", "flac|96000|2|24", "flac|44100|2|16", true, 0.0},
                      FormatCase{"alac", "alac", "m4a", "alac|96000|2|24", "alac|44100|2|16", true, 0.0},
                      FormatCase{"wav", "wav", "wav", "pcm_s24le|96000|2|24", "pcm_s16le|44100|2|16", true, 0.0},
                      FormatCase{"aiff", "aiff", "aiff", "pcm_s24be|96000|2|24", "pcm_s16be|44100|2|16", true, 0.0},
                      FormatCase{"opus", "opus", "opus", "opus|48000|2|0", "opus|48000|2|0", false, 0.02},
                      FormatCase{"vorbis", "vorbis", "ogg", "vorbis|96000|2|0", "vorbis|44100|2|0", false, 0.025},
                      FormatCase{"aac", "aac", "m4a", "aac|96000|2|0", "aac|44100|2|0", false, 0.024}),
    [](const ::testing::TestParamInfo<FormatCase>& p) { return std::string(p.param.name); });

// A floating-point WAV is lossless: its lossless outputs keep 24 bits (its
// mantissa's) and no note calls it lossy.
TEST(OutputOptions, AFloatingPointWavKeeps24Bits)
{
    TempDir home, work;
    const std::string source = work.file("float.wav");
    // The source is 32-bit float PCM, yet each lossless output is expected at 24 bits.
    ASSERT_TRUE(MakeSine("sine=duration=1:sample_rate=48000 -ac 2 -c:a pcm_f32le", source));
    // All three runs share home and work, each writing into a directory named after its format.
    for (const auto& [format, extension, stream] :
         {std::tuple{"flac", "flac", "flac|48000|2|24"}, std::tuple{"wav", "wav", "pcm_s24le|48000|2|24"},
          std::tuple{"alac", "m4a", "alac|48000|2|24"}}) {
        SCOPED_TRACE(format);
        const CliRun r = RunCli(home, work, {"--format", format, "--output", work.file(format), source});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(StreamOf(work.file(std::string(format) + "/float." + extension)), stream);
        // A float source must not trigger the note that lossy sources get.
        EXPECT_EQ(r.out.find("keeps the quality it has"), std::string::npos) << r.out;
    }
}

// An AAC output tells players without edit lists its encoder delay and
// padding (iTunSMPB); a source's own iTunSMPB describes another encoding and
// never goes along, into AAC or MP3.
TEST(OutputOptions, AacCarriesItsOwnGaplessItem)
{
    TempDir home, work;
    const std::string source = work.file("old.m4a");
    ASSERT_TRUE(MakeSine("sine=duration=1.5:sample_rate=48000 -c:a aac", source));
    int status = 0;
    // Stores an iTunSMPB item in the source whose numbers belong to no encoding of this file. The
    // outputs must not inherit it.
    RunCommand("/usr/bin/python3 -c " +
                   ShellQuote("import sys, mutagen.mp4\nf = mutagen.mp4.MP4(sys.argv[1])\n"
                              "f['----:com.apple.iTunes:iTunSMPB'] = [b' 00000000 00000400 00000000 "
                              "0000000000000001 00000000 00000000 00000000 00000000 00000000 00000000 00000000 "
                              "00000000']\nf.save()\n") +
                   " " + ShellQuote(source),
               &status);
    ASSERT_EQ(status, 0);
    // Converts the prepared AAC and the 2 s FLAC together into one AAC batch.
    ASSERT_EQ(RunCli(home, work, {"--format", "aac", "--output", work.file("aac"), source, Fixture("hires24_96k_2s.flac")})
                  .status,
              0);
    // With no --format, this output is read below as mp3/old.mp3.
    ASSERT_EQ(RunCli(home, work, {"--output", work.file("mp3"), source}).status, 0);
    // Reads the three hex fields after the first word of iTunSMPB and prints them as decimal
    // delay, padding and sample count.
    static const char* const kScript = R"(import sys, mutagen.mp4
v = bytes(mutagen.mp4.MP4(sys.argv[1]).tags['----:com.apple.iTunes:iTunSMPB'][0]).split()
print(int(v[1], 16), int(v[2], 16), int(v[3], 16), end='')
)";
    // stderr is merged so a Python failure shows up in the sscanf failure message.
    const auto smpb = [&](const std::string& path) {
        return RunCommand("/usr/bin/python3 -c " + ShellQuote(kScript) + " " + ShellQuote(path) + " 2>&1");
    };
    // Counts the stream's packets by reading them, which is used below as a number of 1024-sample
    // frames.
    const auto packets = [&](const std::string& path) {
        return std::stoll(RunCommand("ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 " +
                                     ShellQuote(path)));
    };
    struct Case {
        std::string path;
        long long samples;
    };
    // As many samples as FFmpeg decodes from the source (its own iTunSMPB
    // claims one).
    const long long oldSamples =
        std::stoll(RunCommand("ffmpeg -v error -i " + ShellQuote(source) + " -f s16le -ac 1 - | wc -c")) / 2;
    // 192000 is 2 s at 96 kHz. For the re-encoded AAC, the count must match what FFmpeg decodes
    // from the source, not the number its foreign item claimed.
    for (const Case& c : {Case{work.file("aac/old.m4a"), oldSamples}, Case{work.file("aac/hires24_96k_2s.m4a"), 192000}}) {
        SCOPED_TRACE(c.path);
        long long delay = 0, padding = 0, samples = 0;
        ASSERT_EQ(std::sscanf(smpb(c.path).c_str(), "%lld %lld %lld", &delay, &padding, &samples), 3) << smpb(c.path);
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(delay, 1024) << "FFmpeg's AAC primes with one frame";
        // The frames must cover delay, samples and padding exactly. For the FLAC, 1024 + 192000 =
        // 193024, which needs 189 packets (193536), leaving 512 padding.
        EXPECT_EQ(delay + samples + padding, packets(c.path) * 1024);
        // Padding fills only part of the last frame, never a whole extra one.
        EXPECT_LT(padding, 1024);
    }
    // The source's iTunSMPB must not be carried into the MP3's TXXX frames either.
    EXPECT_EQ(MutagenValues(work.file("mp3/old.mp3"), "TXXX:iTunSMPB"), "-");
}

// Each MP3 mode as LAME's own header tells it (read by mutagen), and whether
// frames lean on the bit reservoir (main_data_begin), which the fast
// constant bitrate never does.
struct Mp3ModeCase {
    const char* name;
    // Extra CLI flags; an empty list means the CLI's defaults.
    std::vector<const char*> args;
    const char* lameTag; // mutagen's bitrate mode and encoder settings
    bool reservoir;
    const char* summary; // the log's "Output:" line
};

void PrintTo(const Mp3ModeCase& c, std::ostream* os) { *os << c.name; }

class Mp3RateControl : public ::testing::TestWithParam<Mp3ModeCase> {};

TEST_P(Mp3RateControl, IsWhatLamesHeaderSays)
{
    const Mp3ModeCase& c = GetParam();
    TempDir home, work;
    // Copies the case's flags, then appends the output directory and the 3 s MP3 source.
    std::vector<std::string> args(c.args.begin(), c.args.end());
    args.insert(args.end(), {"--output", work.file("out"), Fixture("stereo44k_3s.mp3")});
    const CliRun r = RunCli(home, work, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = work.file("out/stereo44k_3s.mp3");
    // Skips an ID3v2 header by its syncsafe size, then walks MPEG-1 Layer III frames by their
    // computed length and counts frames with a nonzero main_data_begin. It stops at the first byte
    // that is not a frame header. The mutagen part prints LAME's mode and settings.
    static const char* const kScript = R"(import sys, mutagen.mp3
d = open(sys.argv[1], 'rb').read()
rates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
i = 10 + ((d[6] << 21) | (d[7] << 14) | (d[8] << 7) | d[9]) if d[:3] == b'ID3' else 0
leaning = 0
while i + 6 < len(d) and d[i] == 0xFF and (d[i + 1] & 0xFE) == 0xFA and rates[d[i + 2] >> 4]:
    leaning += ((d[i + 4] << 1) | (d[i + 5] >> 7)) != 0
    i += 144000 * rates[d[i + 2] >> 4] // [44100, 48000, 32000][(d[i + 2] >> 2) & 3] + ((d[i + 2] >> 1) & 1)
info = mutagen.mp3.MP3(sys.argv[1]).info
print('%s %s;%s' % (str(info.bitrate_mode).split('.')[-1], info.encoder_settings, 'reservoir' if leaning else 'none'), end='')
)";
    // The expected form is e.g. "CBR -b 128;none".
    EXPECT_EQ(RunCommand("/usr/bin/python3 -c " + ShellQuote(kScript) + " " + ShellQuote(out) + " 2>&1"),
              std::string(c.lameTag) + ";" + (c.reservoir ? "reservoir" : "none"));
    // The summary must follow "Output: " exactly, so extra wording in the log's line would fail
    // it.
    EXPECT_NE(r.out.find(std::string("Output: ") + c.summary), std::string::npos) << r.out;
    // A 1 ms tolerance, far under one MP3 frame, so lost or added frames fail.
    EXPECT_NEAR(DecodedSeconds(out), DecodedSeconds(Fixture("stereo44k_3s.mp3")), 0.001) << "gapless";
}

// Plain cbr and cbr-hq both report "CBR -b 128" in the header; only the reservoir column and the
// summary tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Table, Mp3RateControl,
    ::testing::Values(
        Mp3ModeCase{"default", {}, "CBR -b 128", false, "MP3:  CBR 128 kbps; Automatic Frequency;"},
        Mp3ModeCase{"cbr", {"--mp3-mode", "cbr", "--bitrate", "192"}, "CBR -b 192", false, "MP3:  CBR 192 kbps;"},
        Mp3ModeCase{"cbr_hq", {"--mp3-mode", "cbr-hq"}, "CBR -b 128", true, "MP3:  CBR 128 kbps, standard quality;"},
        Mp3ModeCase{"abr", {"--mp3-mode", "abr", "--bitrate", "160"}, "ABR --preset 160", true, "MP3:  ABR 160 kbps;"},
        Mp3ModeCase{"vbr_default", {"--mp3-mode", "vbr"}, "VBR -V 2", true, "MP3:  VBR V2;"},
        Mp3ModeCase{"vbr_v0", {"--mp3-mode", "vbr", "--quality", "0"}, "VBR -V 0", true, "MP3:  VBR V0;"}),
    [](const ::testing::TestParamInfo<Mp3ModeCase>& p) { return std::string(p.param.name); });

// Values outside a format's range are usage errors that name the range.
TEST(OutputOptions, OutOfRangeValuesNameTheRange)
{
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    // Every case names an invalid value for one option and the exact message expected.
    for (const Case& c : {Case{{"--format", "opus", "--bitrate", "300"}, "--bitrate: 300 is out of range; Opus takes 6 to 256"},
                          Case{{"--format", "aac", "--bitrate", "16"}, "--bitrate: 16 is out of range; AAC takes 32 to 512"},
                          Case{{"--format", "mp3", "--bitrate", "100"}, "--bitrate: '100' is not offered"},
                          Case{{"--format", "vorbis", "--quality", "11"}, "--quality: 11 is out of range; Vorbis takes -1 to 10"},
                          Case{{"--format", "mp3", "--quality", "-1"}, "--quality: -1 is out of range; MP3 VBR takes 0 to 9"},
                          Case{{"--compression", "9"}, "--compression: 9 is out of range; FLAC takes 0 to 8"},
                          Case{{"--format", "ape"}, "--format: 'ape' is not a format"},
                          Case{{"--mp3-mode", "fast"}, "--mp3-mode: 'fast' is not a mode"}}) {
        // Each case gets fresh directories, so an output left by an earlier case cannot hide a
        // failure.
        TempDir home, work;
        std::vector<std::string> args(c.args.begin(), c.args.end());
        args.push_back(Fixture("tiny44k_1s.mp3"));
        const CliRun r = RunCli(home, work, args);
        // Exit code 2 is what marks a usage error.
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refused run must leave no tiny44k_1s.mp3 under home's Music folder.
        EXPECT_FALSE(fs::exists(home.file("Music/tiny44k_1s.mp3")));
    }
}

} // namespace
