/*
 * Runs the settings store against a throwaway home folder. Each test points HOME and
 * XDG_CONFIG_HOME at a fresh temporary folder, may write an INI file there, builds a SettingsStore
 * over a recording platform, and calls StartUp before reading store.settings. Loading is checked
 * for defaults, case-insensitive names, clamping of out-of-table and over-long values, and old
 * files keeping their meaning. Saving is checked for the exact key layout, round trips, keeping
 * foreign lines, refusing line breaks in folder names, writing through symlinks and reporting
 * failures as platform messages. A parameterised table runs many files through the same range
 * checks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "settings/AppSettings.h"
#include "settings/EncoderTables.h"

namespace fs = std::filesystem;

namespace {

// Reads the file in binary mode, so line endings stay as they are; if the file cannot be opened,
// nothing is inserted and the result is an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A fresh account: its own home with a Music folder and its own config home.
class SettingsStoreTest : public ::testing::Test {
protected:
    // Runs before each test. The environment belongs to the whole process, so setenv with
    // overwrite 1 replaces whatever an earlier test left behind.
    void SetUp() override
    {
        fs::create_directories(home.file("Music"));
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home.path() + "/.config").c_str(), 1);
    }
    // The path the store is expected to use: the config home set in SetUp, then the application's
    // folder and file name.
    std::string ConfigFile() const { return home.path() + "/.config/Wavorin/Config.ini"; }
    // The folder is created first because WriteFileBytes opens the file with ofstream, which does
    // not create missing folders.
    void WriteConfig(const std::string& text)
    {
        fs::create_directories(home.path() + "/.config/Wavorin");
        WriteFileBytes(ConfigFile(), text);
    }

    // Built when the fixture is constructed, before SetUp, and removed with its contents when the
    // fixture is destroyed.
    TempDir home;
    // Collects the texts the store shows the user, so tests can compare the exact messages.
    RecordingPlatform platform;
};

// With no file at all, StartUp creates the data folder and an empty file, and every field keeps
// its built-in default.
TEST_F(SettingsStoreTest, FirstStartCreatesAnEmptyFileAndKeepsDefaults)
{
    SettingsStore store(platform);
    // DataDir is already known after construction, before StartUp, and it follows XDG_CONFIG_HOME.
    EXPECT_EQ(store.DataDir(), home.path() + "/.config/Wavorin");
    store.StartUp();
    ASSERT_TRUE(fs::is_directory(store.DataDir()));
    ASSERT_TRUE(fs::exists(ConfigFile()));
    // Size zero means a first start does not write the defaults out.
    EXPECT_EQ(fs::file_size(ConfigFile()), 0u);

    const AppSettings& s = store.settings;
    EXPECT_EQ(s.OutputFormat, 2);
    EXPECT_EQ(s.LameBits, 11);
    EXPECT_EQ(s.Freq, 0);
    EXPECT_EQ(s.LameChannel, 0);
    EXPECT_EQ(s.Profile, 47);
    EXPECT_EQ(s.Filter, kFilterAllTypes); // a fresh install scans every type
    EXPECT_EQ(s.KeepAllTags, 1);
    EXPECT_EQ(s.SameAsSrc, 0);
    // The default output folder ends with a slash.
    EXPECT_EQ(s.DesDir, home.path() + "/Music/");
    EXPECT_EQ(s.LastDir, "");
    EXPECT_EQ(s.MirrorFolders, 0);
    EXPECT_EQ(s.WhenOutputExists, 0) << "a taken output name gets a number by default";
    EXPECT_EQ(s.StopOnFailure, 1);
}

// WhenOutputExists=2 is expected to become 0, while the valid keys next to it in the same section
// still load.
TEST_F(SettingsStoreTest, AnUnknownChoiceForAnExistingOutputFallsBackToNumbering)
{
    WriteConfig("[BATCH]\nWhenOutputExists=2\nStopOnFailure=0\nMirrorFolders=1\n");
    SettingsStore store(platform);
    store.StartUp();
    EXPECT_EQ(store.settings.WhenOutputExists, 0);
    EXPECT_EQ(store.settings.StopOnFailure, 0);
    EXPECT_EQ(store.settings.MirrorFolders, 1);
}

// A file with a single key: OutputFormat 3 loads, and every other field takes its default.
TEST_F(SettingsStoreTest, FileWithOnlyOutputFormatGivesWmaAndDefaults)
{
    WriteConfig("[OUTPUT]\nOutputFormat=3\n");
    SettingsStore store(platform);
    store.StartUp();
    const AppSettings& s = store.settings;
    EXPECT_EQ(s.OutputFormat, 3);
    EXPECT_EQ(s.LameBits, 11);
    EXPECT_EQ(s.Profile, 47);
    EXPECT_EQ(s.Filter, kFilterAllTypes);
    EXPECT_EQ(s.DesDir, home.path() + "/Music/");
}

// A file written before the outputs beyond MP3 and WMA existed means what it
// meant: MP3 at its constant bitrate, the fast way, the rest at its defaults.
TEST_F(SettingsStoreTest, AnOlderFileKeepsItsMeaning)
{
    // LameBits 16 is the 320 kbps row and Freq 9 is the 48000 Hz row. The file has no MP3 mode
    // key, so EncoderChoiceFrom must choose constant bitrate.
    WriteConfig("[OUTPUT]\nOutputFormat=2\nSameAsSrc=0\nFilter=2\nDesDir=/srv/out/\nKeepAllTags=1\n"
                "[MP3]\nLameBits=16\nLameChannel=4\nFreq=9\n[WMA]\nProfile=12\n");
    SettingsStore store(platform);
    store.StartUp();
    // EncoderChoiceFrom turns stored table indices into encoder values: here index 16 becomes 320
    // and index 9 becomes 48000.
    const EncoderChoice c = EncoderChoiceFrom(store.settings);
    EXPECT_EQ(store.settings.OutputFormat, 2);
    EXPECT_EQ(c.mp3Mode, Mp3Mode::Cbr);
    EXPECT_EQ(c.mp3Bitrate, 320);
    EXPECT_EQ(c.mp3ChannelMode, 4);
    EXPECT_EQ(c.mp3Rate, 48000);
    EXPECT_EQ(c.wmaProfile, 12);
    EXPECT_EQ(OutputSummaryText(store.settings), "MP3:  CBR 320 kbps; 48000 Hz; Dual Channel;");
}

TEST_F(SettingsStoreTest, NamesMatchWithoutRegardToCase)
{
    // Lower-case sections, spaces around the equals sign, upper-case keys and CRLF line ends must
    // all still match.
    WriteConfig("[output]\r\noutputformat = 3\r\n[mp3]\r\nLAMEBITS=16\r\n");
    SettingsStore store(platform);
    store.StartUp();
    EXPECT_EQ(store.settings.OutputFormat, 3);
    EXPECT_EQ(store.settings.LameBits, 16);
}

TEST_F(SettingsStoreTest, LongOutputFolderIsCutTo1023Characters)
{
    // The folder is 1500 characters long, and both folder fields are expected to keep only their
    // first 1023.
    const std::string longDir = "/" + std::string(1499, 'd');
    WriteConfig("[OUTPUT]\nDesDir=" + longDir + "\nLastDir=" + longDir + "\n");
    SettingsStore store(platform);
    store.StartUp();
    EXPECT_EQ(store.settings.DesDir, longDir.substr(0, 1023));
    EXPECT_EQ(store.settings.LastDir.size(), 1023u);
}

TEST_F(SettingsStoreTest, ResetDeletesTheFileAndRestoresDefaults)
{
    WriteConfig("[OUTPUT]\nOutputFormat=3\nSameAsSrc=1\n[MP3]\nLameBits=2\n");
    SettingsStore store(platform);
    store.StartUp();
    ASSERT_EQ(store.settings.LameBits, 2);
    // Removes the file from disk and puts the fields back to the same values a first start gives.
    store.ResetSettings();
    EXPECT_FALSE(fs::exists(ConfigFile()));
    EXPECT_EQ(store.settings.OutputFormat, 2);
    EXPECT_EQ(store.settings.SameAsSrc, 0);
    EXPECT_EQ(store.settings.LameBits, 11);
    EXPECT_EQ(store.settings.DesDir, home.path() + "/Music/");
}

// Every saved field is moved away from its default, so the expected text shows each key and the
// fixed order of sections and keys.
TEST_F(SettingsStoreTest, SaveWritesTheKnownLayoutAndLoadsBack)
{
    SettingsStore store(platform);
    store.StartUp();
    AppSettings& s = store.settings;
    s.MirrorFolders = 1;
    s.WhenOutputExists = 1;
    s.StopOnFailure = 0;
    s.Verify = 0;
    s.OutputFormat = 3;
    s.SameAsSrc = 1;
    s.Filter = 2;
    // A space in a folder name is written as it is, with no quoting.
    s.DesDir = "/srv/Out put/";
    s.LastDir = "/home/u/Music/Albums";
    s.LameBits = 16;
    s.LameChannel = 4;
    s.Freq = 9;
    s.Profile = 12;
    s.KeepAllTags = 0;
    s.Mp3Mode = 3;
    s.Mp3VbrLevel = 0;
    s.FlacLevel = 8;
    s.OpusBitrate = 96;
    s.OpusMode = 2;
    // A negative quality must survive the round trip.
    s.VorbisQuality = -1;
    s.AacBitrate = 256;
    s.LoudnessTags = 2;
    s.Normalize = 1;
    s.Jobs = 3;
    ASSERT_TRUE(store.SaveSettings());
    // Mode appears under both MP3 and OPUS, and Bitrate under both OPUS and AAC, so keys are
    // matched within their section.
    EXPECT_EQ(ReadText(ConfigFile()), "[OUTPUT]\n"
                                      "OutputFormat=3\n"
                                      "SameAsSrc=1\n"
                                      "Filter=2\n"
                                      "DesDir=/srv/Out put/\n"
                                      "KeepAllTags=0\n"
                                      "LastDir=/home/u/Music/Albums\n"
                                      "[MP3]\n"
                                      "LameBits=16\n"
                                      "LameChannel=4\n"
                                      "Freq=9\n"
                                      "Mode=3\n"
                                      "VbrLevel=0\n"
                                      "[WMA]\n"
                                      "Profile=12\n"
                                      "[FLAC]\n"
                                      "Level=8\n"
                                      "[OPUS]\n"
                                      "Bitrate=96\n"
                                      "Mode=2\n"
                                      "[VORBIS]\n"
                                      "Quality=-1\n"
                                      "[AAC]\n"
                                      "Bitrate=256\n"
                                      "[LOUDNESS]\n"
                                      "Tags=2\n"
                                      "Normalize=1\n"
                                      "[BATCH]\n"
                                      "MirrorFolders=1\n"
                                      "WhenOutputExists=1\n"
                                      "StopOnFailure=0\n"
                                      "Verify=0\n"
                                      "Jobs=3\n");

    // A second store over the same file reads back every value the first one wrote.
    SettingsStore again(platform);
    again.StartUp();
    const AppSettings& r = again.settings;
    EXPECT_EQ(r.OutputFormat, 3);
    EXPECT_EQ(r.SameAsSrc, 1);
    EXPECT_EQ(r.Filter, 2u);
    EXPECT_EQ(r.KeepAllTags, 0);
    EXPECT_EQ(r.DesDir, "/srv/Out put/");
    EXPECT_EQ(r.LastDir, "/home/u/Music/Albums");
    EXPECT_EQ(r.LameBits, 16);
    EXPECT_EQ(r.LameChannel, 4);
    EXPECT_EQ(r.Freq, 9);
    EXPECT_EQ(r.Profile, 12);
    EXPECT_EQ(r.Mp3Mode, 3);
    EXPECT_EQ(r.Mp3VbrLevel, 0);
    EXPECT_EQ(r.FlacLevel, 8);
    EXPECT_EQ(r.LoudnessTags, 2);
    EXPECT_EQ(r.Normalize, 1);
    EXPECT_EQ(r.Jobs, 3);
    EXPECT_EQ(r.OpusBitrate, 96);
    EXPECT_EQ(r.OpusMode, 2);
    EXPECT_EQ(r.VorbisQuality, -1);
    EXPECT_EQ(r.AacBitrate, 256);
    EXPECT_EQ(r.MirrorFolders, 1);
    EXPECT_EQ(r.WhenOutputExists, 1);
    EXPECT_EQ(r.StopOnFailure, 0);
}

TEST_F(SettingsStoreTest, SaveKeepsLinesOfOtherPrograms)
{
    // A comment line, a foreign section and a foreign key inside a known section must all survive
    // a save.
    WriteConfig("; written by hand\n[Extra]\nColour=blue\n[OUTPUT]\nOutputFormat=3\nMine=1\n");
    SettingsStore store(platform);
    store.StartUp();
    ASSERT_TRUE(store.SaveSettings());
    const std::string text = ReadText(ConfigFile());
    EXPECT_NE(text.find("; written by hand\n[Extra]\nColour=blue\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Mine=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("OutputFormat=3\n"), std::string::npos) << text;
    // The first and last match are at the same offset, so the saved key replaced the loaded one
    // instead of being added again.
    EXPECT_EQ(text.find("OutputFormat="), text.rfind("OutputFormat=")) << "keys must not be duplicated";
}

TEST_F(SettingsStoreTest, SaveFailureIsReported)
{
    // The second argument overrides the data folder. That folder does not exist and StartUp is not
    // called, so the save cannot create its file.
    SettingsStore store(platform, home.file("no/such/folder"));
    EXPECT_FALSE(store.SaveSettings());
    EXPECT_EQ(platform.Messages(), std::vector<std::string>{"An error occurred while saving settings!"});
}

TEST_F(SettingsStoreTest, AFolderNameWithALineBreakIsNeverWrittenAsItStands)
{
    SettingsStore store(platform);
    store.StartUp();
    // The first save gives DesDir a plain value that the later save must leave as it is.
    store.settings.DesDir = home.path() + "/Music/";
    ASSERT_TRUE(store.SaveSettings());
    // Written as it stands, this line break would start a second OUTPUT section with its own
    // DesDir.
    store.settings.DesDir = home.path() + "/odd\n[OUTPUT]\nDesDir=/tmp/elsewhere/";
    store.settings.LastDir = "/media/a\r\nb";
    store.settings.LameBits = 13;
    ASSERT_TRUE(store.SaveSettings());
    const std::string text = ReadText(ConfigFile());
    // Neither the added text nor any part of the bad value may reach the file.
    EXPECT_EQ(text.find("elsewhere"), std::string::npos) << text;
    EXPECT_EQ(text.find("odd"), std::string::npos) << text;
    EXPECT_EQ(text.find("[OUTPUT]"), text.rfind("[OUTPUT]")) << "no section was made up: " << text;

    SettingsStore again(platform);
    again.StartUp();
    EXPECT_EQ(again.settings.DesDir, home.path() + "/Music/") << "the key keeps what it had";
    EXPECT_EQ(again.settings.LameBits, 13) << "the other keys are saved";
}

// The config file is a symlink to a file in another folder with mode 0640. Saving must change the
// target's text, keep the link and the mode, and leave no .tmp file beside the target.
TEST_F(SettingsStoreTest, SavingWritesThroughALinkAndKeepsThePermissions)
{
    fs::create_directories(home.file("dotfiles"));
    WriteFileBytes(home.file("dotfiles/wavorin.ini"), "[Extra]\nColour=blue\n");
    fs::permissions(home.file("dotfiles/wavorin.ini"), fs::perms(0640));
    fs::create_directories(home.path() + "/.config/Wavorin");
    fs::create_symlink(home.file("dotfiles/wavorin.ini"), ConfigFile());

    SettingsStore store(platform);
    store.StartUp();
    store.settings.OutputFormat = 3;
    ASSERT_TRUE(store.SaveSettings());
    EXPECT_TRUE(fs::is_symlink(ConfigFile())) << "the link stays a link";
    const std::string text = ReadText(home.file("dotfiles/wavorin.ini"));
    EXPECT_NE(text.find("Colour=blue"), std::string::npos) << text;
    EXPECT_NE(text.find("OutputFormat=3"), std::string::npos) << text;
    EXPECT_EQ(fs::status(home.file("dotfiles/wavorin.ini")).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_FALSE(fs::exists(home.file("dotfiles/wavorin.ini.tmp")));
    EXPECT_TRUE(platform.Messages().empty());
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadIsNeverReplaced)
{
    // A folder stands where the file should be: it cannot be read.
    fs::create_directories(ConfigFile());
    // StartUp cannot read a folder, so it reports a load error and keeps the defaults; the later
    // save must fail instead of replacing the folder.
    SettingsStore store(platform);
    store.StartUp();
    EXPECT_EQ(store.settings.OutputFormat, 2) << "the defaults hold";
    EXPECT_FALSE(store.SaveSettings());
    // The two texts differ in their capitals, and both must match exactly.
    EXPECT_EQ(platform.Messages(), (std::vector<std::string>{"An Error Occurred while loading settings!",
                                                             "An error occurred while saving settings!"}));
    EXPECT_TRUE(fs::is_directory(ConfigFile()));
}

TEST_F(SettingsStoreTest, AKilledSaveLeavesNothingBehindForLong)
{
    // A .tmp file left by an interrupted save must be removed by StartUp, while the real file
    // still loads.
    WriteConfig("[OUTPUT]\nOutputFormat=3\n");
    WriteFileBytes(ConfigFile() + ".tmp", "half a file");
    SettingsStore store(platform);
    store.StartUp();
    EXPECT_FALSE(fs::exists(ConfigFile() + ".tmp"));
    EXPECT_EQ(store.settings.OutputFormat, 3);
}

TEST_F(SettingsStoreTest, ADataFolderThatCannotBeMadeIsReported)
{
    WriteFileBytes(home.file("blocker"), "a file where a folder should be");
    // blocker is a plain file, so the data folder under it cannot be created; StartUp reports this
    // with the folder's full path.
    SettingsStore store(platform, home.file("blocker/Wavorin"));
    store.StartUp();
    EXPECT_EQ(platform.Messages(),
              std::vector<std::string>{"Fail to create folder " + home.file("blocker/Wavorin") + " !!"});
}

// One row of the parameterised table: a name for the test title, the config text to write, and the
// values expected after loading.
struct RangeCase {
    const char* name;
    const char* file;
    AppSettings expect; // only the integer fields are compared
};
// Makes GoogleTest print a failing row by its name instead of the struct's raw bytes.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

// Starts from a default AppSettings and sets only the six fields the table compares.
AppSettings With(int16_t format, int16_t bits, int16_t channel, int16_t freq, int16_t profile, uint32_t filter)
{
    AppSettings s;
    s.OutputFormat = format;
    s.LameBits = bits;
    s.LameChannel = channel;
    s.Freq = freq;
    s.Profile = profile;
    s.Filter = filter;
    return s;
}

// Each row of the table gets the fixture's fresh home.
class StoredValues : public SettingsStoreTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(StoredValues, OutOfTableValuesFallBackToDefaults)
{
    const RangeCase& c = GetParam();
    WriteConfig(c.file);
    SettingsStore store(platform);
    store.StartUp();
    const AppSettings& s = store.settings;
    EXPECT_EQ(s.OutputFormat, c.expect.OutputFormat);
    EXPECT_EQ(s.LameBits, c.expect.LameBits);
    EXPECT_EQ(s.LameChannel, c.expect.LameChannel);
    EXPECT_EQ(s.Freq, c.expect.Freq);
    EXPECT_EQ(s.Profile, c.expect.Profile);
    EXPECT_EQ(s.Filter, c.expect.Filter);
}

// Values at the table edges are kept, and one step past either end falls back to the default. Text
// after the leading digits is ignored, and a value with no digits falls back. 65539 wraps to 3 in
// sixteen bits (65539 − 65536). Filter 1023 is expected to become the all-types value, and the
// older filters 6 and 0 are kept.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredValues,
    ::testing::Values(
        RangeCase{"in_range_kept", "[OUTPUT]\nFilter=2\n[MP3]\nLameBits=0\nLameChannel=4\nFreq=9\n[WMA]\nProfile=55\n",
                  With(2, 0, 4, 9, 55, 2)},
        RangeCase{"above_tables",
                  "[OUTPUT]\nOutputFormat=11\n[MP3]\nLameBits=17\nLameChannel=5\nFreq=10\n[WMA]\nProfile=56\n",
                  With(2, 11, 0, 0, 47, kFilterAllTypes)},
        RangeCase{"below_tables", "[MP3]\nLameBits=-1\nFreq=-3\n[WMA]\nProfile=11\n",
                  With(2, 11, 0, 0, 47, kFilterAllTypes)},
        RangeCase{"leading_digits", "[MP3]\nLameBits=13kbps\nFreq= 8 \n[WMA]\nProfile=abc\n",
                  With(2, 13, 0, 8, 47, kFilterAllTypes)},
        RangeCase{"sixteen_bit_wrap", "[MP3]\nLameBits=65539\n", With(2, 3, 0, 0, 47, kFilterAllTypes)},
        RangeCase{"unknown_filter_bits_dropped", "[OUTPUT]\nFilter=1023\n", With(2, 11, 0, 0, 47, kFilterAllTypes)},
        // A file from before the newer types still means MP3 and WMA only.
        RangeCase{"old_mp3_wma_filter_kept", "[OUTPUT]\nFilter=6\n", With(2, 11, 0, 0, 47, 6)},
        RangeCase{"filter_zero_kept", "[OUTPUT]\nFilter=0\n", With(2, 11, 0, 0, 47, 0)}),
    [](const ::testing::TestParamInfo<RangeCase>& i) { return std::string(i.param.name); });

// The music folder, even when it does not exist yet (the batch makes it):
// outputs never land loose in the home folder or on the desktop.
TEST_F(SettingsStoreTest, DefaultOutputFolderIsTheMusicFolder)
{
    // With no user-dirs file, the result is HOME followed by Music and a slash.
    EXPECT_EQ(DefaultOutputFolder(), home.path() + "/Music/");

    fs::create_directories(home.path() + "/.config");
    // $HOME inside the user-dirs entry is expanded to the test's home.
    WriteFileBytes(home.path() + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Muziek\"\n");
    EXPECT_EQ(DefaultOutputFolder(), home.path() + "/Muziek/");

    fs::remove_all(home.file("Music"));
    fs::create_directories(home.file("Desktop"));
    // Music is removed and a Desktop folder exists, yet the result still follows the user-dirs
    // entry.
    EXPECT_EQ(DefaultOutputFolder(), home.path() + "/Muziek/") << "missing, still the music folder";

    // A music folder set to the home folder itself means none.
    WriteFileBytes(home.path() + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/\"\n");
    // The user-dirs entry names the home folder itself, so the result falls back to HOME/Music/.
    EXPECT_EQ(DefaultOutputFolder(), home.path() + "/Music/");
}

} // namespace
