/*
 * Checks how a scanned file row and the app settings become one conversion task: output rate,
 * channels, sample counts and ratio, paths, tags and encoder choices. Most of these checks run as
 * table-driven parameterised cases. BuildConversionTasks runs on real temporary files. There it
 * leaves unreadable or unselected rows out, removes rows whose files are gone and updates the
 * FileTotals passed in, makes the output folder and copies the batch policy. The last two suites
 * pin ShardKey, the output name a source maps to below the output folder, and ShardOfKey, which
 * turns that key into a bucket number.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "batch/TaskBuilder.h"
#include "settings/AppSettings.h"

namespace fs = std::filesystem;

namespace {

// Builds a row with a fixed 1.5 MB size and a duration of totalSamples over rate times channels,
// so samples count every channel: 88200 samples at 44100 Hz stereo last one second. The path is
// plain concatenation, so folder must end in a slash.
FileRow Row(const std::string& folder, const std::string& name, AudioFormat type, uint32_t rate, uint32_t channels,
            uint64_t totalSamples)
{
    FileRow r;
    r.path = folder + name;
    r.info.type = type;
    r.info.sampleRate = rate;
    r.info.channels = channels;
    r.info.totalSamples = totalSamples;
    r.info.sizeMB = 1.5;
    r.info.duration = double(totalSamples) / (double(rate) * channels);
    return r;
}

// One row of the output table: the settings codes to apply, the source's rate, channels and sample
// count, and the task fields expected back. expectRatio is output samples per source sample, so it
// combines the rate change with the channel change.
struct BuildCase {
    const char* name;
    int16_t format, lameChannel, freq;
    uint32_t rate, channels;
    uint64_t totalSamples;
    int expectRate, expectChannels;
    uint64_t expectSamples;
    double expectRatio;
    bool expectResample;
};
// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class TaskOutputs : public ::testing::TestWithParam<BuildCase> {};

TEST_P(TaskOutputs, FollowTheSettings)
{
    const BuildCase& c = GetParam();
    AppSettings s;
    s.OutputFormat = c.format;
    s.LameChannel = c.lameChannel;
    s.Freq = c.freq;
    s.DesDir = "/out/";
    // The source type is Mp3 in every case; only the settings and the stream shape vary.
    const CConversionTask t = BuildTask(Row("/m/", "x.mp3", AudioFormat::Mp3, c.rate, c.channels, c.totalSamples), s);
    EXPECT_EQ(t.m_outputRate, c.expectRate);
    EXPECT_EQ(t.m_outputChannels, c.expectChannels);
    EXPECT_EQ(t.m_expectedSamples, c.expectSamples);
    EXPECT_DOUBLE_EQ(t.m_sampleRatio, c.expectRatio);
    EXPECT_EQ(t.m_needsResample, c.expectResample);
    // The output format must follow the OutputFormat code even when rate and channels stay as they
    // are.
    EXPECT_EQ(t.m_outputFormat, AudioFormatFromCode(c.format));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TaskOutputs,
    ::testing::Values(
        BuildCase{"six_channels_to_stereo", 2, 0, 0, 48000, 6, 600, 48000, 2, 200, 1.0 / 3, true},
        BuildCase{"mono_stays_mono", 2, 0, 0, 44100, 1, 1000, 44100, 1, 1000, 1.0, false},
        BuildCase{"auto_rate_keeps_44100", 2, 0, 0, 44100, 2, 1000, 44100, 2, 1000, 1.0, false},
        BuildCase{"auto_rate_cuts_96000", 2, 0, 0, 96000, 2, 960000, 48000, 2, 480000, 0.5, true},
        BuildCase{"auto_rate_raises_23000", 2, 0, 0, 23000, 2, 46002, 24000, 2, 48002, 24000.0 / 23000, true},
        BuildCase{"stereo_to_mono_22050", 2, 1, 5, 44100, 2, 1000001, 22050, 1, 250000, 0.25, true},
        BuildCase{"mono_11025_to_stereo_44100", 2, 2, 8, 11025, 1, 3, 44100, 2, 24, 8.0, true},
        BuildCase{"mono_to_stereo_doubles", 2, 2, 0, 44100, 1, 3, 44100, 2, 6, 2.0, true},
        BuildCase{"expected_rounded_down_to_frames", 2, 4, 7, 44100, 2, 1003, 32000, 2, 726, 32000.0 / 44100, true},
        BuildCase{"wma_keeps_source_format", 3, 1, 1, 96000, 6, 6000, 96000, 6, 6000, 1.0, false}),
    [](const ::testing::TestParamInfo<BuildCase>& i) { return std::string(i.param.name); });

// An output folder written by hand without its "/" is still a folder.
TEST(TaskBuilder, OutputFolderWithOrWithoutItsSlash)
{
    // Both spellings must give the same path, and the .flac name becomes .mp3 under the default
    // settings.
    for (const char* folder : {"/home/me/out", "/home/me/out/"}) {
        AppSettings s;
        s.DesDir = folder;
        EXPECT_EQ(BuildTask(Row("/m/", "song.flac", AudioFormat::Flac, 44100, 2, 100), s).m_outputPath,
                  "/home/me/out/song.mp3")
            << folder;
    }
}

TEST(TaskBuilder, PathsTagsAndTypes)
{
    AppSettings s;
    s.DesDir = "/d/Out/";
    // The name has two dots, so the checks below show that only the last extension is replaced.
    FileRow row = Row("/c/M/", "a.b.wma", AudioFormat::Wma, 44100, 2, 100);
    row.info.tagKinds = 8;
    row.info.tags.artist = "Björk";
    row.info.tags.albumArtist = "AA";
    row.info.tags.album = "Al";
    row.info.tags.track = "3/12";
    row.info.tags.title = "東京";
    row.info.tags.genre = "G";
    row.info.tags.date = "2005-06-01";
    row.info.tags.comment = "C";
    // Every tag field, non-ASCII text included, is carried over unchanged, along with the tag kind
    // bits and the sample count.
    const CConversionTask t = BuildTask(row, s);
    EXPECT_EQ(t.m_sourcePath, "/c/M/a.b.wma");
    EXPECT_EQ(t.m_outputPath, "/d/Out/a.b.mp3");
    EXPECT_EQ(t.m_sourceType, AudioFormat::Wma);
    EXPECT_EQ(t.m_sourceTags, 8);
    EXPECT_EQ(t.m_tags.artist, "Björk");
    EXPECT_EQ(t.m_tags.albumArtist, "AA");
    EXPECT_EQ(t.m_tags.album, "Al");
    EXPECT_EQ(t.m_tags.track, "3/12");
    EXPECT_EQ(t.m_tags.title, "東京");
    EXPECT_EQ(t.m_tags.genre, "G");
    EXPECT_EQ(t.m_tags.date, "2005-06-01");
    EXPECT_EQ(t.m_tags.comment, "C");
    EXPECT_EQ(t.m_sourceSamples, 100u) << "the length a short decode is measured against";
    EXPECT_EQ(t.m_encoder.mp3Bitrate, 128) << "the default LameBits";

    // With SameAsSrc the output goes into the source's own folder, and format code 3 gives a .wma
    // name, so the expected output path is the source path itself.
    s.SameAsSrc = 1;
    s.OutputFormat = 3;
    EXPECT_EQ(BuildTask(row, s).m_outputPath, "/c/M/a.b.wma");
}

TEST(TaskBuilder, Mp3EncoderChoicesComeFromTheSettings)
{
    AppSettings s;
    s.DesDir = "/out/";
    const FileRow row = Row("/m/", "x.mp3", AudioFormat::Mp3, 44100, 2, 1000);
    // 16 and 0 give 320 and 8 kbps. 11, 17 and -1 each give 128, the same as the default.
    for (const auto& [bits, kbps] : {std::pair{16, 320}, {0, 8}, {11, 128}, {17, 128}, {-1, 128}}) {
        s.LameBits = int16_t(bits);
        EXPECT_EQ(BuildTask(row, s).m_encoder.mp3Bitrate, kbps) << "LameBits " << bits;
    }
    // LameChannel is passed through unchanged as the mp3 channel mode.
    s.LameChannel = 4;
    EXPECT_EQ(BuildTask(row, s).m_encoder.mp3ChannelMode, 4);
}

class TaskListTest : public ::testing::Test {
protected:
    // Writes three one-byte files so every row points at a file that exists. It then sets totals
    // to match: three files, 4.5 MB from three rows of 1.5, and the summed durations. The output
    // folder sits two levels below a folder that does not exist yet, so a test can see it being
    // made.
    void SetUp() override
    {
        for (const char* n : {"one.mp3", "two.mp3", "three.mp3"})
            WriteFileBytes(dir.file(n), "x");
        const std::string folder = dir.path() + "/";
        rows = {Row(folder, "one.mp3", AudioFormat::Mp3, 44100, 2, 1000),
                Row(folder, "two.mp3", AudioFormat::Mp3, 44100, 2, 2000),
                Row(folder, "three.mp3", AudioFormat::Mp3, 44100, 2, 4000)};
        totals = {3, 4.5, 0};
        for (auto& r : rows)
            totals.totalSeconds += r.info.duration;
        settings.DesDir = dir.path() + "/new/out/";
    }
    TempDir dir;
    std::vector<FileRow> rows;
    FileTotals totals;
    AppSettings settings;
};

TEST_F(TaskListTest, AllReadableRowsBecomeTasksInOrder)
{
    rows[1].info.unreadable = 1;
    // Row two is marked unreadable, so the batch sample total is 1000 + 4000 = 5000.
    const TaskList list = BuildConversionTasks(rows, totals, settings, false);
    ASSERT_EQ(list.tasks.size(), 2u);
    EXPECT_EQ(list.tasks[0].m_sourcePath, dir.file("one.mp3"));
    EXPECT_EQ(list.tasks[1].m_sourcePath, dir.file("three.mp3"));
    EXPECT_EQ(list.batchSamplesTotal, 5000u);
    EXPECT_TRUE(fs::is_directory(settings.DesDir)) << "the output folder is made before the batch";
    // The unreadable row is named for the batch's summary, not dropped.
    EXPECT_EQ(list.notReadable, std::vector<std::string>{dir.file("two.mp3")});
}

TEST_F(TaskListTest, SelectedOnlyTakesSelectedRows)
{
    rows[1].selected = true;
    // The last argument restricts the batch to rows whose selected flag is set.
    const TaskList list = BuildConversionTasks(rows, totals, settings, true);
    ASSERT_EQ(list.tasks.size(), 1u);
    EXPECT_EQ(list.tasks[0].m_sourcePath, dir.file("two.mp3"));
    EXPECT_EQ(list.batchSamplesTotal, 2000u);
}

TEST_F(TaskListTest, DeadRowsGoFirstAndTheTotalsFollow)
{
    // Deleting two.mp3 on disk makes its row dead. BuildConversionTasks removes it from rows and
    // takes it out of totals, both passed by reference, leaving 2 files, 3.0 MB and (1000 + 4000)
    // / 88200 seconds.
    fs::remove(dir.file("two.mp3"));
    const TaskList list = BuildConversionTasks(rows, totals, settings, false);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(totals.fileCount, 2);
    EXPECT_DOUBLE_EQ(totals.totalMB, 3.0);
    EXPECT_NEAR(totals.totalSeconds, 5000.0 / 88200, 1e-9);
    EXPECT_EQ(list.tasks.size(), 2u);
}

TEST_F(TaskListTest, RemovingEveryDeadRowLeavesNothingToConvert)
{
    // With every file gone, rows and totals empty out; totalMB is compared with a tolerance.
    for (const char* n : {"one.mp3", "two.mp3", "three.mp3"})
        fs::remove(dir.file(n));
    const TaskList list = BuildConversionTasks(rows, totals, settings, false);
    EXPECT_TRUE(list.tasks.empty());
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(totals.fileCount, 0);
    EXPECT_NEAR(totals.totalMB, 0.0, 1e-12);
}

} // namespace

namespace {

// Where an output goes when the folder structure is kept.
struct MirrorCase {
    const char* name;
    int32_t mirror, sameAsSource;
    const char* scanRoot;
    const char* folder;
    const char* expectOutput;
};
void PrintTo(const MirrorCase& c, std::ostream* os) { *os << c.name; }

class MirroredOutputs : public ::testing::TestWithParam<MirrorCase> {};

TEST_P(MirroredOutputs, KeepTheFoldersBelowTheScanRoot)
{
    const MirrorCase& c = GetParam();
    AppSettings s;
    s.DesDir = "/out/";
    s.MirrorFolders = c.mirror;
    s.SameAsSrc = c.sameAsSource;
    // The row's folder and the scan root it was found under decide which subfolders are kept below
    // /out/.
    FileRow row = Row(c.folder, "x.wma", AudioFormat::Wma, 44100, 2, 88200);
    row.info.scanRoot = c.scanRoot;
    EXPECT_EQ(BuildTask(row, s).m_outputPath, c.expectOutput);
}

// A root of "/m/a" prefixes "/m/ab/" only as text, not as a folder, so that case goes flat. An
// empty root marks a file added by itself, and SameAsSrc overrides mirroring.
INSTANTIATE_TEST_SUITE_P(Table, MirroredOutputs,
                         ::testing::Values(MirrorCase{"two_levels_down", 1, 0, "/m/", "/m/a/b/", "/out/a/b/x.mp3"},
                                           MirrorCase{"at_the_root", 1, 0, "/m/", "/m/", "/out/x.mp3"},
                                           MirrorCase{"off_goes_flat", 0, 0, "/m/", "/m/a/b/", "/out/x.mp3"},
                                           MirrorCase{"a_file_added_alone_goes_flat", 1, 0, "", "/m/a/", "/out/x.mp3"},
                                           MirrorCase{"a_root_that_only_shares_a_prefix", 1, 0, "/m/a", "/m/ab/",
                                                      "/out/x.mp3"},
                                           MirrorCase{"next_to_the_source_wins", 1, 1, "/m/", "/m/a/", "/m/a/x.mp3"}),
                         [](const ::testing::TestParamInfo<MirrorCase>& i) { return std::string(i.param.name); });

// By default the batch stops on the first failure and does not skip existing outputs;
// StopOnFailure 0 and WhenOutputExists 1 turn both the other way.
TEST(TaskBuilder, TheBatchPolicyComesFromTheSettings)
{
    AppSettings s;
    s.DesDir = "/out/";
    std::vector<FileRow> rows = {Row("/m/", "x.mp3", AudioFormat::Mp3, 44100, 2, 88200)};
    FileTotals totals;
    const TaskList defaults = BuildConversionTasks(rows, totals, s, false);
    EXPECT_TRUE(defaults.policy.stopOnFailure);
    EXPECT_FALSE(defaults.policy.skipExisting);
    s.StopOnFailure = 0;
    s.WhenOutputExists = 1;
    const TaskList changed = BuildConversionTasks(rows, totals, s, false);
    EXPECT_FALSE(changed.policy.stopOnFailure);
    EXPECT_TRUE(changed.policy.skipExisting);
}

} // namespace

// A source's shard key: what its output is named below the output folder,
// without the extension; the folder alone when albums must stay whole.
TEST(Shards, TheKeyIsTheOutputNameBelowTheOutputFolder)
{
    struct Case {
        const char* what;
        int32_t mirror, sameAsSource;
        int16_t replaygain, normalize;
        const char* folder;
        const char* root;
        const char* expected;
    };
    // Only the value 2 of LoudnessTags or Normalize turns the key into the folder with its
    // trailing slash; value 1 keeps the file name. Next to the source, the key still holds the
    // folder below the root, even with mirroring off.
    const Case cases[] = {
        {"mirrored", 1, 0, 0, 0, "/lib/A/B/", "/lib/", "A/B/song"},
        {"flat output: only the name", 0, 0, 0, 0, "/lib/A/B/", "/lib/", "song"},
        {"next to the source", 0, 1, 0, 0, "/lib/A/", "/lib/", "A/song"},
        {"a file given by itself", 1, 0, 0, 0, "/elsewhere/", "", "song"},
        {"album gains: the folder", 1, 0, 2, 0, "/lib/A/B/", "/lib/", "A/B/"},
        {"album normalising: the folder", 1, 0, 0, 2, "/lib/A/B/", "/lib/", "A/B/"},
        {"track gains keep the file", 1, 0, 1, 1, "/lib/A/B/", "/lib/", "A/B/song"},
    };
    for (const Case& c : cases) {
        AppSettings s;
        s.MirrorFolders = c.mirror;
        s.SameAsSrc = c.sameAsSource;
        s.LoudnessTags = c.replaygain;
        s.Normalize = c.normalize;
        EXPECT_EQ(ShardKey(c.folder, "song.flac", c.root, s), c.expected) << c.what;
    }
    AppSettings s;
    s.MirrorFolders = 1;
    // Sources that want one output name share a key, whatever their type.
    EXPECT_EQ(ShardKey("/lib/A/", "x.mp3", "/lib/", s), ShardKey("/lib/A/", "x.wma", "/lib/", s));
    // The same library mounted elsewhere gives the same keys.
    EXPECT_EQ(ShardKey("/mnt/nas/music/A/", "x.mp3", "/mnt/nas/music/", s), ShardKey("/lib/A/", "x.mp3", "/lib/", s));
}

TEST(Shards, ShardsAreFixedSpreadAndIgnoreLetterCase)
{
    // Pinned: other values would move the files of a library between shards
    // from one version to the next.
    EXPECT_EQ(ShardOfKey("", 1000), 37u);
    EXPECT_EQ(ShardOfKey("a", 1000), 996u);
    EXPECT_EQ(ShardOfKey("Artist/Album/01 Song", 1000000), 490205u);
    // Keys that differ only in letter case land in the same shard, and with one shard every key
    // goes to 0.
    EXPECT_EQ(ShardOfKey("Artist/Album/01 Song", 7), ShardOfKey("artist/album/01 song", 7));
    EXPECT_EQ(ShardOfKey("anything", 1), 0u);

    // 4000 keys over 4 shards: none gets fewer than a fifth or more than a third.
    int counts[4] = {};
    // Keys share long prefixes, with 12 tracks for each of 334 artists, so neighbouring keys
    // differ in only a few characters.
    for (int i = 0; i < 4000; ++i)
        ++counts[ShardOfKey("Artist " + std::to_string(i / 12) + "/track" + std::to_string(i % 12), 4)];
    for (int c : counts) {
        EXPECT_GT(c, 800);
        EXPECT_LT(c, 1333);
    }
}
