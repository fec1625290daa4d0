// Every output of wavorin-cli is complete or absent: runs that are killed,
// interrupted, fail beside other files, fill the disk or meet damaged
// sources, and the files a run must never take for its own. Real processes,
// real files, checked with ffprobe and ffmpeg.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <sys/mount.h>
#include <unistd.h>

#include "CliLibrary.h"
#include "batch/OutputFiles.h"

namespace fs = std::filesystem;

namespace {

// A file system of `bytes` at `path` (a tmpfs), for a disk that fills up.
class SmallDisk {
public:
    SmallDisk(const std::string& path, unsigned long bytes) : m_path(path)
    {
        fs::create_directories(path);
        m_mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }
    // Empties it between runs.
    void Clear() const
    {
        for (const auto& e : fs::directory_iterator(m_path))
            fs::remove_all(e.path());
    }

private:
    std::string m_path;
    bool m_mounted = false;
};

bool HiddenTempName(const std::string& relative) { return IsTempOutputName(fs::path(relative).filename().string()); }

class Trust : public Library {
protected:
    // Every file below `folder` is an MP3 that decodes without an error to
    // `seconds`; no temporary file is left.
    void ExpectCompleteOrAbsent(const std::string& folder, double seconds)
    {
        for (const std::string& f : FilesBelow(folder)) {
            EXPECT_FALSE(HiddenTempName(f)) << f << " was left behind";
            if (HiddenTempName(f))
                continue;
            const ProbeResult p = ProbeAudio(folder + "/" + f, true);
            EXPECT_EQ(p.errors, "") << f;
            EXPECT_NEAR(p.duration, seconds, 0.06) << f << " is cut short";
        }
    }
};

// Five files two at a time onto a disk with room for two: the file that
// fails and the one stopped beside it leave nothing, with or without
// keep-going, however the two files' ends fall.
TEST_F(Trust, AFullDiskLeavesOnlyCompleteFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    for (int i = 0; i < 5; ++i)
        Put("stereo44k_3s.mp3", "s" + std::to_string(i) + ".mp3");
    const SmallDisk disk(work.file("out"), 120 * 1024); // each output is about 48 kB
    ASSERT_TRUE(disk.Mounted());
    for (const bool keepGoing : {false, true}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << (keepGoing ? "keep going" : "stop") << ", round " << round);
            disk.Clear();
            std::vector<std::string> args = {"--jobs", "2", "--output", work.file("out"), work.file("in")};
            if (keepGoing)
                args.insert(args.begin(), "--keep-going");
            const CliResult r = Run(args);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_TRUE(Contains(r.err, "Output file write error")) << r.err;
            const std::set<std::string> files = FilesBelow(work.file("out"));
            EXPECT_GE(files.size(), 1u);
            EXPECT_LT(files.size(), 5u);
            ExpectCompleteOrAbsent(work.file("out"), 3.0);
        }
    }
}

// The audio fits, its 1.5 MB cover does not: the file fails, the run says
// so in every way it reports, and nothing is left under any name.
TEST_F(Trust, AFullDiskWhileTheTagsAreWrittenFailsTheFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    Put("big_cover_30s.flac", "cover.flac");
    const SmallDisk disk(work.file("out"), 1000 * 1024); // 30 s of MP3 is 480 kB
    ASSERT_TRUE(disk.Mounted());
    // Reading the output back finds it; so does the look at its headers without that.
    for (const char* check : {"--verify", "--no-verify"}) {
        SCOPED_TRACE(check);
        const CliResult r = Run({"--json", check, "--output", work.file("out"), In("cover.flac")});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_FALSE(Contains(r.out + r.err, "Converting status: OK.")) << r.err;
        EXPECT_TRUE(Contains(r.err, "Converting status: ERROR.")) << r.err;
        const std::string digest = JsonDigest();
        EXPECT_TRUE(Contains(digest, "finished 1 failed -\n")) << digest;
        EXPECT_TRUE(Contains(digest, "batch converted=0 failed=1 ")) << digest;
        EXPECT_EQ(FilesBelow(work.file("out")), std::set<std::string>{});
    }
}

// The same when the tags are written at the album's end: the file whose
// cover does not fit fails and leaves nothing; the other album's file is
// complete with its gains.
TEST_F(Trust, AFullDiskWhileAnAlbumsTagsAreWrittenFailsOnlyThatFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    Put("big_cover_30s.flac", "A/cover.flac");
    Put("stereo44k_3s.mp3", "B/small.mp3");
    const SmallDisk disk(work.file("out"), 1000 * 1024);
    ASSERT_TRUE(disk.Mounted());
    const CliResult r = Run({"--jobs", "2", "--keep-going", "--replaygain", "album", "--mirror", "-r", "--output",
                             work.file("out"), work.file("in")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, "Failed: " + In("A/cover.flac"))) << r.err;
    EXPECT_EQ(FilesBelow(work.file("out")), (std::set<std::string>{"B/small.mp3"}));
    ExpectCompleteOrAbsent(work.file("out"), 3.0);
    EXPECT_NE(MutagenValues(work.file("out/B/small.mp3"), "TXXX:REPLAYGAIN_ALBUM_GAIN"), "-");
}

// The outputs FFmpeg's muxers write (FLAC's header, M4A's index at the end,
// Ogg pages, WAV's sizes) meet a full disk two files at a time: every file
// left is complete, nothing half-written stays under any name.
class FullDiskFormat : public Trust, public ::testing::WithParamInterface<const char*> {};

TEST_P(FullDiskFormat, LeavesOnlyCompleteFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    const std::string format = GetParam();
    for (int i = 0; i < 5; ++i)
        Put("stereo44k_3s.mp3", "s" + std::to_string(i) + ".mp3");
    // Room for two and a half outputs, measured on a run with room to spare.
    ASSERT_EQ(Run({"-q", "--format", format, "--output", work.file("sized"), In("s0.mp3")}).status, 0);
    long long one = 0;
    for (const std::string& f : FilesBelow(work.file("sized")))
        one = FileSize(work.file("sized/" + f));
    ASSERT_GT(one, 0);
    const SmallDisk disk(work.file("out"), (unsigned long)(one * 5 / 2));
    ASSERT_TRUE(disk.Mounted());
    const CliResult r = Run({"--keep-going", "--jobs", "2", "--format", format, "--output", work.file("out"),
                             work.file("in")});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::set<std::string> files = FilesBelow(work.file("out"));
    EXPECT_GE(files.size(), 1u);
    EXPECT_LT(files.size(), 5u);
    for (const std::string& f : files) {
        EXPECT_FALSE(HiddenTempName(f)) << f << " was left behind";
        EXPECT_NEAR(DecodedSeconds(work.file("out/" + f)), DecodedSeconds(Fixture("stereo44k_3s.mp3")), 0.03) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FullDiskFormat, ::testing::Values("flac", "aac", "opus", "vorbis", "wav"));

// Killed while two FLAC files are being written, the same command with
// --skip-existing makes everything good; run again, it writes nothing.
TEST_F(Trust, AKilledFlacRunIsMadeGoodAndThenSkipped)
{
    Put("stereo44k_120s.mp3", "A/long0.mp3");
    Put("stereo44k_120s.mp3", "B/long1.mp3");
    const std::vector<std::string> args = {"--jobs", "2", "--skip-existing", "--mirror", "--format", "flac",
                                           "--output", work.file("out"), "-r", work.file("in")};
    const pid_t pid = Spawn(args);
    const auto writing = [&] {
        return TempOutputBytes(work.file("out/A")) > 100000 && TempOutputBytes(work.file("out/B")) > 100000;
    };
    ASSERT_TRUE(WaitUntil(writing, 30000));
    kill(pid, SIGKILL);
    EXPECT_EQ(FinishWithin(pid, 20).status, 128 + SIGKILL);

    CliResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesBelow(work.file("out")), (std::set<std::string>{"A/long0.flac", "B/long1.flac"}));
    for (const char* f : {"A/long0.flac", "B/long1.flac"})
        EXPECT_NEAR(DecodedSeconds(work.file(std::string("out/") + f)), DecodedSeconds(Fixture("stereo44k_120s.mp3")),
                    0.001);
    const auto before = fs::last_write_time(work.file("out/A/long0.flac"));
    r = Run({"--json", "--skip-existing", "--mirror", "--format", "flac", "--output", work.file("out"), "-r",
             work.file("in")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(JsonDigest(), "batch converted=0 failed=0 skipped=2")) << JsonDigest();
    EXPECT_EQ(fs::last_write_time(work.file("out/A/long0.flac")), before);
}

// Several files at once give the same bytes as one at a time, the dither of
// a lossy source reduced to 16 bits included.
TEST_F(Trust, TwoAtOnceWriteTheSameBytesAsOne)
{
    Put("stereo44k_3s.mp3", "a.mp3");
    Put("hires24_96k_2s.flac", "b.flac");
    Put("stereo48k_3s.mp3", "c.mp3");
    for (const char* format : {"flac", "opus", "vorbis", "aac"}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(Run({"-q", "--jobs", "1", "--format", format, "--output", work.file(std::string("one_") + format),
                       work.file("in")})
                      .status,
                  0);
        ASSERT_EQ(Run({"-q", "--jobs", "2", "--format", format, "--output", work.file(std::string("two_") + format),
                       work.file("in")})
                      .status,
                  0);
        const std::set<std::string> files = FilesBelow(work.file(std::string("one_") + format));
        EXPECT_EQ(files.size(), 3u);
        EXPECT_EQ(files, FilesBelow(work.file(std::string("two_") + format)));
        for (const std::string& f : files)
            EXPECT_EQ(ReadFileBytes(work.file(std::string("one_") + format + "/" + f)),
                      ReadFileBytes(work.file(std::string("two_") + format + "/" + f)))
                << f;
    }
}

// Two files resampled at once set up their libsox chains together on their
// first use; each process does it once, so several runs give the race its chances.
TEST_F(Trust, TwoFilesResampledAtOnceConvertEveryTime)
{
    // Tagged MP3s measured for loudness: the timing under which the race was seen.
    fs::create_directories(work.file("in"));
    for (const char* name : {"a", "b"}) {
        int status = -1;
        const std::string out = RunCommand("sox -n -r 44100 -c 2 -b 16 -t wav - synth 3 pinknoise vol 0.5 | "
                                           "lame --quiet --tl Album - " +
                                               ShellQuote(In(std::string(name) + ".mp3")) + " 2>&1",
                                           &status);
        ASSERT_EQ(status, 0) << out;
    }
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(run);
        const std::string out = work.file("out" + std::to_string(run));
        const CliResult r =
            Run({"-q", "--jobs", "2", "--format", "opus", "--replaygain", "track", "--output", out, work.file("in")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(FilesBelow(out), (std::set<std::string>{"a.opus", "b.opus"}));
    }
}

// Sources whose headers promise five seconds and whose audio gives next to
// nothing fail, saying why, and write nothing.
struct DamagedCase {
    const char* fixture;
    const char* why; // a pattern of the error line
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.fixture; }

class DamagedSource : public Trust, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedSource, FailsTheFileAndWritesNothing)
{
    const std::string name = GetParam().fixture;
    Put(name, name);
    const CliResult r = Run({"--json", "--output", work.file("out"), In(name)});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(GetParam().why))) << r.err;
    EXPECT_FALSE(Contains(r.err + r.out, "Converting status: OK.")) << r.err;
    EXPECT_TRUE(Contains(JsonDigest(), "finished 1 failed -\n"));
    EXPECT_EQ(FilesBelow(work.file("out")), std::set<std::string>{});
}

const char* const kShort = R"(Decoded 00:00:00\.\d\d of 00:00:05\.00: the source is damaged\.)";

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DamagedSource,
    ::testing::Values(
        // FFmpeg's own words about the broken frame reach the log.
        DamagedCase{"damaged_noise.flac", R"(An error occurred while decoding .*damaged_noise\.flac: .*\S)"},
        DamagedCase{"damaged_comm19.aiff", kShort}, DamagedCase{"damaged_stsz.m4a", kShort},
        DamagedCase{"damaged_timescale0.m4a", kShort}),
    [](const ::testing::TestParamInfo<DamagedCase>& i) {
        std::string n = i.param.fixture;
        return n.substr(0, n.find('.'));
    });

// A killed run leaves its temporary files; the same command again removes
// them, converts what was cut off and leaves complete outputs only.
TEST_F(Trust, AKilledRunIsMadeGoodByTheSameCommand)
{
    Put("stereo44k_120s.mp3", "A/long0.mp3");
    Put("stereo44k_120s.mp3", "B/long1.mp3");
    const std::vector<std::string> args = {"--jobs",   "2",  "--skip-existing", "--mirror",
                                           "--output", work.file("out"), "-r", work.file("in")};
    const pid_t pid = Spawn(args);
    const auto writing = [&] {
        return TempOutputBytes(work.file("out/A")) > 100000 && TempOutputBytes(work.file("out/B")) > 100000;
    };
    ASSERT_TRUE(WaitUntil(writing, 30000));
    kill(pid, SIGKILL);
    EXPECT_EQ(FinishWithin(pid, 20).status, 128 + SIGKILL);
    EXPECT_EQ(FilesBelow(work.file("out")).size(), 2u) << "two temporary files, nothing under an output's name";

    const CliResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "Removed 1 temporary file left by a conversion that was killed.")) << r.err;
    EXPECT_EQ(FilesBelow(work.file("out")), (std::set<std::string>{"A/long0.mp3", "B/long1.mp3"}));
    ExpectCompleteOrAbsent(work.file("out"), 120.0);
}

// An output folder inside the scanned tree: its outputs are never scanned
// as sources, so runs after the first find everything up to date.
TEST_F(Trust, AnOutputFolderInsideTheScannedTreeIsNotScanned)
{
    Put("tiny44k_1s.mp3", "a.mp3");
    Put("tiny44k_1s.mp3", "sub/b.mp3");
    const std::vector<std::string> args = {"-r", "--mirror", "--skip-existing", "--output", In("out"),
                                           work.file("in")};
    for (int run = 0; run < 3; ++run) {
        const CliResult r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(FilesBelow(In("out")), (std::set<std::string>{"a.mp3", "sub/b.mp3"})) << "run " << run;
        if (run > 0) {
            EXPECT_TRUE(Contains(r.out, "Summary: 0 converted, 0 failed, 2 skipped.")) << r.out;
        }
    }
}

// MP3 to MP3 next to its source: the source is never its own output, so
// the first run converts and the next one finds that output up to date.
TEST_F(Trust, ASourceIsNeverItsOwnOutput)
{
    Put("tiny44k_1s.mp3", "song.mp3");
    const std::vector<std::string> args = {"--same-as-source", "--skip-existing", In("song.mp3")};
    CliResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "Converting status: OK.")) << r.out;
    EXPECT_NEAR(ProbeAudio(In("song (2).mp3")).duration, 1.0, 0.06);

    r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "Skipped " + In("song.mp3") + ": " + In("song (2).mp3") + " exists and is not older."))
        << r.out;
    EXPECT_EQ(FilesBelow(work.file("in")), (std::set<std::string>{"song.mp3", "song (2).mp3"}));
}

// A file that cannot be read is counted and named wherever the run reports.
TEST_F(Trust, UnreadableFilesAreCountedAndNamed)
{
    Put("tiny44k_1s.mp3", "a.mp3");
    WriteFileBytes(In("noise.mp3"), std::string(4096, '\x5a'));
    const CliResult r = Run({"--json", "--output", work.file("out"), work.file("in")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, "Summary: 1 converted, 0 failed, 0 skipped, 1 not readable.")) << r.err;
    EXPECT_TRUE(Contains(r.err, "Not readable: " + In("noise.mp3"))) << r.err;
    const std::string digest = JsonDigest();
    EXPECT_TRUE(Contains(digest, "batch converted=1 failed=0 skipped=0 not_done=0 not_started=0 not_readable=1 ")) << digest;
}

} // namespace

namespace {

// Reading back is on unless switched off, and JSON tells which files were.
TEST_F(Trust, VerificationIsOnByDefaultAndCanBeSwitchedOff)
{
    Put("tiny44k_1s.mp3", "a.mp3");
    CliResult r = Run({"--json", "--output", work.file("on"), In("a.mp3")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "Verified: 00:00:01.0")) << r.err;
    EXPECT_TRUE(Contains(JsonDigest(), "finished 1 converted a.mp3 1.0s\n"));

    r = Run({"--json", "--no-verify", "--output", work.file("off"), In("a.mp3")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Contains(r.err, "Verified:")) << r.err;
    EXPECT_TRUE(Contains(JsonDigest(), "finished 1 converted a.mp3\n"));
    EXPECT_EQ(ReadFileBytes(work.file("on/a.mp3")), ReadFileBytes(work.file("off/a.mp3")));

    r = Run({"--help"});
    EXPECT_TRUE(Contains(r.out, "--no-verify")) << r.out;
}

} // namespace
