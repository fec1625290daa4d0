// wavorin-cli as a user runs it: real processes, real files, ffprobe checks.

#include <gtest/gtest.h>

#include <chrono>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "CliProcess.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

extern char** environ;

namespace {

struct CliResult {
    int status = -1;
    std::string out, err;
};

// Each test runs the program with its own home, so the stored settings start empty.
class Cli : public ::testing::Test {
protected:
    // Gives the program a Music folder in its own home and an empty "in" folder for inputs; gtest
    // builds a new fixture for every test, and with it new temporary folders, so no test sees
    // another's files or settings.
    void SetUp() override
    {
        fs::create_directories(home.file("Music"));
        fs::create_directories(work.file("in"));
    }

    // Says how Spawn wires the child process; with the defaults, stdout goes to the work folder's
    // "stdout" file, which Collect reads back later.
    struct SpawnOptions {
        std::string stdoutPath; // default: the work folder's "stdout"
        int stdoutFd = -1;      // instead of a file: this descriptor
        bool interruptsPending = false; // SIGINT and SIGTERM blocked from the start, so none is lost
    };

    // Starts the program with stdout and stderr going to files; returns its pid.
    pid_t Spawn(const std::vector<std::string>& args) { return Spawn(args, SpawnOptions{}); }
    // Every run gets an environment built from this test's home, so anything stored under .config
    // lands there. stderr always goes to the work folder's "stderr" file. stdout goes to the given
    // descriptor or path, or to "stdout" when the path is empty.
    pid_t Spawn(const std::vector<std::string>& args, const SpawnOptions& options)
    {
        return SpawnCli(WAVORIN_CLI, args,
                        {CliEnv(home.path()), options.stdoutPath.empty() ? work.file("stdout") : options.stdoutPath,
                         options.stdoutFd, work.file("stderr"), options.interruptsPending});
    }

    // Waits with no time limit, so it is used only for runs expected to end; FinishWithin bounds
    // the others.
    CliResult Finish(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        return Collect(status);
    }

    // The exit status and what the program wrote.
    CliResult Collect(int status)
    {
        CliResult r;
        // The files are read only after the process has ended, so everything it wrote is in them;
        // the tests below compare the result with 0, 1, 2 or 130.
        r.status = ExitStatusOf(status);
        ReadCliOutput(work.file("stdout"), work.file("stderr"), r.out, r.err);
        return r;
    }

    CliResult Run(const std::vector<std::string>& args) { return Finish(Spawn(args)); }

    // Finish, unless the program takes longer than `seconds`: then it is
    // killed and the test fails (a hang must not hold up the whole run).
    CliResult FinishWithin(pid_t pid, int seconds)
    {
        int status = 0;
        // When WaitCli returns false, the default CliResult comes back: status -1 and empty text.
        // The stdout and stderr files are then not read, so any check on the exit code fails.
        return WaitCli(pid, seconds, status) ? Collect(status) : CliResult{};
    }

    // Every input lives under the work folder's "in", e.g. In("sub/c.mp3") is work/in/sub/c.mp3.
    std::string In(const std::string& name) const { return work.file("in/" + name); }
    void Put(const std::string& fixture, const std::string& as)
    {
        // Creates the parent folders first, so a nested name such as "sub/deeper/c.mp3" can be
        // copied. copy_file with default options fails if the target exists, so each name can be
        // put only once per test.
        fs::create_directories(fs::path(In(as)).parent_path());
        fs::copy_file(Fixture(fixture), In(as));
    }

    // home is passed to CliEnv and holds the stored settings and the Music folder; work holds
    // inputs, outputs and the captured stdout and stderr.
    TempDir home, work;
};

// Splits at '\n' and adds no empty line for a final newline: "a\nb\n" gives {"a","b"}, "a\n\nb"
// gives {"a","","b"}, and "" gives no lines at all.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        // When no newline is left, nl is npos and substr takes the rest of the text.
        out.push_back(text.substr(start, nl - start));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return out;
}

// Splits at every separator and keeps empty cells: "a\t\tb" gives {"a","","b"}, "a\t" gives
// {"a",""}, and "" gives one empty cell. Cell indexes therefore match the header's column
// positions even when a column is blank.
std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == separator)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Converts two top-level files with the stored defaults. b.MP3 shows that the extension is matched
// regardless of case and that its output is still named ".mp3". sub/c.mp3 shows that a scan
// without -r stays at the top level.
TEST_F(Cli, ConvertsAFolderWithTheDefaults)
{
    Put("stereo44k_3s.mp3", "a.mp3");
    Put("mono44k_3s.mp3", "b.MP3");
    Put("stereo48k_3s.mp3", "sub/c.mp3");
    const CliResult r = Run({"--output", work.file("out"), work.file("in")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    for (const char* name : {"a.mp3", "b.mp3"}) {
        const ProbeResult p = ProbeAudio(work.file(std::string("out/") + name), true);
        EXPECT_EQ(p.codec, "mp3") << name;
        // With no stored settings, the output is 128 kbps MP3, which ffprobe reports in bits per
        // second.
        EXPECT_EQ(p.bitRate, 128000) << name;
        EXPECT_NEAR(p.duration, 3.0, 0.05) << name;
        EXPECT_EQ(p.errors, "") << name;
    }
    EXPECT_EQ(ProbeAudio(work.file("out/b.mp3")).channels, 1);
    EXPECT_FALSE(FileExists(work.file("out/c.mp3"))) << "subfolders only with -r";

    // Log lines as the progress window numbers them.
    const std::regex line(R"(\d{3} \d\d:\d\d:\d\d .*)");
    int starts = 0;
    for (const auto& l : Lines(r.out)) {
        if (l.rfind("Output: ", 0) == 0)
            continue;
        EXPECT_TRUE(std::regex_match(l, line)) << l;
        starts += l.find(" Start a new converting task.") != std::string::npos;
    }
    // One start line per converted file: a.mp3 and b.MP3 give 2, and sub/c.mp3 gives none.
    EXPECT_EQ(starts, 2);
    EXPECT_NE(r.out.find(" Finished converting, all done ^_^\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("001 "), std::string::npos);
}

// --same-as-source writes beside the input; since c.mp3 already exists there, the output takes the
// name "c (2).mp3".
TEST_F(Cli, RecursiveScanAndSameAsSource)
{
    Put("mono44k_3s.mp3", "sub/deeper/c.mp3");
    const CliResult r = Run({"-r", "-q", "--same-as-source", work.file("in")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << "quiet prints nothing but errors";
    EXPECT_EQ(ProbeAudio(In("sub/deeper/c (2).mp3")).codec, "mp3");
}

// Each option replaces its stored value for this run only. "--bitrate 64" is in kbps and comes
// back from ffprobe as 64000.
TEST_F(Cli, OptionsOverrideTheSettings)
{
    Put("stereo44k_3s.mp3", "a.mp3");
    const CliResult r = Run({"-q", "--bitrate", "64", "--frequency", "22050", "--channels", "mono", "--output",
                             work.file("out"), In("a.mp3")});
    ASSERT_EQ(r.status, 0) << r.err;
    const ProbeResult p = ProbeAudio(work.file("out/a.mp3"));
    EXPECT_EQ(p.sampleRate, 22050);
    EXPECT_EQ(p.channels, 1);
    EXPECT_EQ(p.bitRate, 64000);
    EXPECT_NEAR(DecodedSeconds(work.file("out/a.mp3")), 3.0, 0.05);
    // Config.ini may exist as long as it is empty; only stored content would count as saving.
    EXPECT_FALSE(FileExists(home.path() + "/.config/Wavorin/Config.ini") &&
                 fs::file_size(home.path() + "/.config/Wavorin/Config.ini") != 0)
        << "options are not stored without --save";
}

// With --save and no paths, the program stores the options and exits 0. Contrast the no_paths
// usage case below, where no argument at all is given. LameBits=16 is 320's zero-based place in
// the bitrate list that the bitrate usage error prints.
TEST_F(Cli, SaveStoresTheOptions)
{
    const CliResult r = Run({"--save", "--format", "wma", "--bitrate", "320", "--profile", "30"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ini = ReadFileBytes(home.path() + "/.config/Wavorin/Config.ini");
    const std::string text(ini.begin(), ini.end());
    EXPECT_NE(text.find("OutputFormat=3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("LameBits=16\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Profile=30\n"), std::string::npos) << text;
}

// --list prints a tab-separated header and one row per file; the single row here must have exactly
// the header's 20 cells.
TEST_F(Cli, ListPrintsTheColumnsOfEveryEntry)
{
    Put("tagged.mp3", "tagged.mp3");
    const CliResult r = Run({"--list", In("tagged.mp3")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], "Name\tPath\tType\tTag\tArtist\tAlbum Artist\tAlbum\tTrack\tTitle\tGenre\tDate\tComment\t"
                        "Size(MB)\tLast Modified\tDuration\tFrequency\tChannel\tBitrate\tTrack Gain\tAlbum Gain");
    std::vector<std::string> cells;
    std::string cell;
    // The appended tab closes the last cell, so a row with 19 tabs gives 20 cells.
    for (char c : lines[1] + "\t") {
        if (c == '\t') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    ASSERT_EQ(cells.size(), 20u) << lines[1];
    EXPECT_EQ(cells[0], "tagged.mp3");
    // The Path column holds the folder with a trailing slash, not the file's own path.
    EXPECT_EQ(cells[1], work.file("in/"));
    EXPECT_EQ(cells[2], "MP3");
    EXPECT_EQ(cells[4], "Björk");
    EXPECT_EQ(cells[6], "東京");
    EXPECT_EQ(cells[7], "3/12");
    EXPECT_EQ(cells[8], "Song Title");
    EXPECT_EQ(cells[9], "Rock");
    EXPECT_EQ(cells[10], "2001");
    EXPECT_EQ(cells[14], "00:00:03");
    EXPECT_EQ(cells[15], "44100 Hz");
    EXPECT_EQ(cells[16], "2 (Stereo)");
    EXPECT_TRUE(std::regex_match(cells[17], std::regex(R"(12\d kbps)"))) << cells[17]; // as TagLib measures it
    // Last Modified is year/month/day and a time; only its shape is checked, because the copy's
    // time varies.
    EXPECT_TRUE(std::regex_match(cells[13], std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)"))) << cells[13];
    EXPECT_FALSE(FileExists(work.file("out"))) << "--list converts nothing";
}

// Four inputs, each 4000 copies of one byte, fail to read. Each is named on stderr with its own
// reason, while good.mp3 still converts. The status is 1 because not every input produced an
// output.
TEST_F(Cli, UnreadableFilesAreReportedAndSkipped)
{
    Put("mono44k_3s.mp3", "good.mp3");
    // Each says why, in its own words.
    const std::pair<const char*, const char*> unreadable[] = {{"noise.mp3", "not a readable MP3 file"},
                                                              {"noise.flac", "not a readable FLAC file"},
                                                              {"noise.opus", "not a readable OPUS file"},
                                                              {"notes.txt", "not an audio file of a type this program reads"}};
    // -q leaves stderr as the only place the reasons can appear.
    std::vector<std::string> args = {"-q", "--output", work.file("out")};
    for (const auto& [name, why] : unreadable) {
        WriteFileBytes(In(name), std::string(4000, '\x5a'));
        args.push_back(In(name));
    }
    args.push_back(In("good.mp3"));
    const CliResult r = Run(args);
    EXPECT_EQ(r.status, 1) << "not everything was converted";
    for (const auto& [name, why] : unreadable)
        EXPECT_NE(r.err.find(In(name) + ": " + why + "; skipped"), std::string::npos) << r.err;
    EXPECT_EQ(ProbeAudio(work.file("out/good.mp3")).codec, "mp3");
    EXPECT_FALSE(FileExists(work.file("out/noise.mp3")));
}

// A WMA that ffmpeg wrote holds its title and author twice (content
// description and attribute): each output gets each value once, while
// distinct values stay several. Read back with mutagen.
TEST_F(Cli, IdenticalTagValuesAreWrittenOnce)
{
    Put("stereo44k_3s.wma", "dup.wma");
    const std::string twoArtists = In("two.flac");
    int status = 0;
    // A one-second FLAC of a sine tone, which mutagen then tags with "One" listed twice.
    RunCommand("ffmpeg -nostdin -v error -f lavfi -i sine=duration=1 -c:a flac " + ShellQuote(twoArtists), &status);
    ASSERT_EQ(status, 0);
    RunCommand("/usr/bin/python3 -c " +
                   ShellQuote("import sys, mutagen\nf = mutagen.File(sys.argv[1])\n"
                              "f['ARTIST'] = ['One', 'Two', 'One']\nf.save()\n") +
                   " " + ShellQuote(twoArtists),
               &status);
    ASSERT_EQ(status, 0);
    // two.flac goes only through the MP3 run; dup.wma goes through both the MP3 run and the WMA
    // run.
    ASSERT_EQ(Run({"-q", "--output", work.file("mp3"), In("dup.wma"), twoArtists}).status, 0);
    ASSERT_EQ(Run({"-q", "--format", "wma", "--output", work.file("wma"), In("dup.wma")}).status, 0);

    EXPECT_EQ(MutagenValues(work.file("mp3/dup.mp3"), "TIT2"), "Wma Title");
    EXPECT_EQ(MutagenValues(work.file("mp3/dup.mp3"), "TPE1"), "Wma Artist");
    // The repeated "One" is written once and "Two" stays, in first-seen order.
    EXPECT_EQ(MutagenValues(work.file("mp3/two.mp3"), "TPE1"), "One|Two");
    EXPECT_EQ(MutagenValues(work.file("wma/dup.wma"), "Author"), "Wma Artist");
    EXPECT_EQ(MutagenValues(work.file("wma/dup.wma"), "Title"), "Wma Title");
}

// A WAV written to a pipe has no sizes (0xFFFFFFFF): its audio reads to the
// file's end, as every player reads it.
TEST_F(Cli, AWavWrittenToAPipeConvertsToItsEnd)
{
    int status = 0;
    // The shell redirect hands ffmpeg a pipe rather than the file, which is why the header is left
    // without sizes.
    RunCommand("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 -ac 2 -f wav - > " +
                   ShellQuote(In("streamed.wav")),
               &status);
    ASSERT_EQ(status, 0);
    const CliResult r = Run({"--output", work.file("out"), In("streamed.wav")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const ProbeResult p = ProbeAudio(work.file("out/streamed.mp3"), true);
    EXPECT_EQ(p.errors, "");
    // The output must hold all four seconds that the file carries.
    EXPECT_NEAR(p.duration, 4.0, 0.05);
}

// With no music folder and no stored output folder, outputs go to a new
// ~/Music rather than loose into the home folder.
TEST_F(Cli, TheDefaultOutputFolderIsMadeWhenMissing)
{
    // Removes the Music folder SetUp made; the run has no --output and home has no stored
    // settings.
    fs::remove_all(home.file("Music"));
    Put("tiny44k_1s.mp3", "a.mp3");
    const CliResult r = Run({"-q", In("a.mp3")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(ProbeAudio(home.file("Music/a.mp3")).duration, 1.0, 0.06);
    // The output must not land loose in the home folder itself.
    EXPECT_FALSE(FileExists(home.file("a.mp3")));
}

// An AIFF without an ID3 chunk keeps the texts of its NAME, AUTH, "(c) ",
// ANNO and COMT chunks: the list shows them and the MP3 carries them.
TEST_F(Cli, AiffTextChunksAreReadAndCarriedOver)
{
    Put("text_chunks.aiff", "ff.aiff");
    Put("sox_comment.aiff", "sox.aiff");
    CliResult r = Run({"--list", In("ff.aiff")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Columns by header position: 3 Tag, 4 Artist, 8 Title, 11 Comment.
    const auto cells = Split(Lines(r.out).at(1), '\t');
    EXPECT_EQ(cells.at(3), "AIFF text");
    EXPECT_EQ(cells.at(4), "Chunk Author");
    EXPECT_EQ(cells.at(8), "Chunk Title");
    EXPECT_EQ(cells.at(11), "Chunk Note");

    r = Run({"-q", "--output", work.file("out"), In("ff.aiff"), In("sox.aiff")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string ff = work.file("out/ff.mp3"), sox = work.file("out/sox.mp3");
    EXPECT_EQ(MutagenValues(ff, "TIT2"), "Chunk Title");
    EXPECT_EQ(MutagenValues(ff, "TPE1"), "Chunk Author");
    EXPECT_EQ(MutagenValues(ff, "TCOP"), "Chunk Copy");
    EXPECT_EQ(MutagenValues(ff, "COMM::XXX"), "Chunk Note");
    // sox.aiff checks that a comment alone, from another writer, is carried as well.
    EXPECT_EQ(MutagenValues(sox, "COMM::XXX"), "A sox comment");
}

// What a Python expression over `keys`, the tag keys mutagen reads from
// `path`, prints.
std::string OverTagKeys(const std::string& path, const std::string& expression)
{
    // Python's print ends its output with "\n", so every expected value compared with this result
    // ends in "\n" too. This overload of RunCommand takes no status.
    return RunCommand("/usr/bin/python3 -c " +
                      ShellQuote("import sys, mutagen\nkeys = mutagen.File(sys.argv[1]).tags.keys()\nprint(" +
                                 expression + ")") +
                      " " + ShellQuote(path));
}

// An MP3 whose only tag is an APE tag written by another tagger, under the
// names it uses (AlbumArtist, TrackNumber, Year): the list shows them in
// their columns, and a FLAC made from it carries each once under its own
// name, not again as a custom field. Written and read back with mutagen.
TEST_F(Cli, ApeNamesOfOtherTaggersReachTheListAndTheOutputOnce)
{
    Put("stereo44k_3s.mp3", "ape.mp3");
    int status = 0;
    // Deletes any ID3 tag first, so the APE tag written next is the file's only tag.
    RunCommand("/usr/bin/python3 -c " +
                   ShellQuote("import sys, mutagen.id3, mutagen.apev2\n"
                              "mutagen.id3.delete(sys.argv[1])\n"
                              "t = mutagen.apev2.APEv2()\n"
                              "t['Artist'] = 'Ar'; t['AlbumArtist'] = 'Band'; t['TrackNumber'] = '4/9'\n"
                              "t['Year'] = '2001'; t['Title'] = 'Ti'\n"
                              "t.save(sys.argv[1])\n") +
                   " " + ShellQuote(In("ape.mp3")),
               &status);
    ASSERT_EQ(status, 0);
    CliResult r = Run({"--list", In("ape.mp3")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto cells = Split(Lines(r.out).at(1), '\t'); // Album Artist 5, Track 7, Date 10
    EXPECT_EQ(cells.at(5), "Band");
    EXPECT_EQ(cells.at(7), "4/9");
    EXPECT_EQ(cells.at(10), "2001");

    r = Run({"-q", "--format", "flac", "--output", work.file("out"), In("ape.mp3")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string flac = work.file("out/ape.flac");
    EXPECT_EQ(MutagenValues(flac, "ALBUMARTIST"), "Band");
    EXPECT_EQ(MutagenValues(flac, "TRACKNUMBER"), "4/9");
    EXPECT_EQ(MutagenValues(flac, "DATE"), "2001");
    // Only the three standard names may appear among these keys; none of YEAR, ALBUM ARTIST or
    // TRACK may sit beside them.
    EXPECT_EQ(OverTagKeys(flac, "sorted(k.upper() for k in keys if k.upper() in "
                                "('YEAR', 'ALBUM ARTIST', 'TRACK', 'DATE', 'ALBUMARTIST', 'TRACKNUMBER'))"),
              "['ALBUMARTIST', 'DATE', 'TRACKNUMBER']\n");
}

// Vorbis comments that are not UTF-8 (an old tagger's Latin-1) keep their
// text, read as Latin-1, and the conversion says which field it was.
struct Latin1Case {
    const char* ext;
    const char* codec;
};
// Makes gtest print just the extension when it shows a parameter.
void PrintTo(const Latin1Case& c, std::ostream* os) { *os << c.ext; }

class Latin1Comments : public Cli, public ::testing::WithParamInterface<Latin1Case> {};

TEST_P(Latin1Comments, AreReadAsLatin1AndNamed)
{
    const Latin1Case& c = GetParam();
    const std::string in = In(std::string("latin1.") + c.ext);
    int status = 0;
    // The placeholders match their replacements in length: "XXXXTITLE" and b'\xe9t\xe9 TITLE' are
    // both 9 bytes, and "YYYYARTIST" and b'Bj\xf6rk ARTI' are both 10. No length field in the file
    // therefore needs changing.
    RunCommand(std::string("ffmpeg -nostdin -v error -f lavfi -i sine=duration=1 -c:a ") + c.codec +
                   " -metadata title=XXXXTITLE -metadata artist=YYYYARTIST " + ShellQuote(in),
               &status);
    ASSERT_EQ(status, 0);
    // The same number of bytes, so every length stays right; an Ogg page's
    // checksum is made again, as a tagger would.
    RunCommand("/usr/bin/python3 -c " +
                   ShellQuote("import sys\n"
                              "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                              "b = b.replace(b'XXXXTITLE', b'\\xe9t\\xe9 TITLE').replace(b'YYYYARTIST', b'Bj\\xf6rk ARTI')\n"
                              "def crc(data):\n"
                              "    c = 0\n"
                              "    for x in data:\n"
                              "        c ^= x << 24\n"
                              "        for _ in range(8):\n"
                              "            c = ((c << 1) ^ 0x04C11DB7 if c & 0x80000000 else c << 1) & 0xFFFFFFFF\n"
                              "    return c\n"
                              "i = 0\n"
                              "while b[i:i + 4] == b'OggS':\n"
                              "    n = b[i + 26]\n"
                              "    end = i + 27 + n + sum(b[i + 27:i + 27 + n])\n"
                              "    b[i + 22:i + 26] = bytes(4)\n"
                              "    b[i + 22:i + 26] = crc(b[i:end]).to_bytes(4, 'little')\n"
                              "    i = end\n"
                              "open(sys.argv[1], 'wb').write(b)\n") +
                   " " + ShellQuote(in),
               &status);
    // The script zeroes bytes 22 to 25 of each page before computing the CRC over the page. A
    // page's length is 27 header bytes, plus its n lacing bytes, plus their sum. A FLAC has no
    // page starting with "OggS", so for it the walk stops at once and only the text bytes change.
    ASSERT_EQ(status, 0);
    // FFmpeg, which checks every page, still reads the file whole.
    EXPECT_NEAR(ProbeAudio(in, true).duration, 1.0, 0.06);

    CliResult r = Run({"--list", in});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto cells = Split(Lines(r.out).at(1), '\t');
    // Read as Latin-1 and printed as UTF-8: ö becomes C3 B6 and é becomes C3 A9.
    EXPECT_EQ(cells.at(4), "Bj\xC3\xB6rk ARTI");
    EXPECT_EQ(cells.at(8), "\xC3\xA9t\xC3\xA9 TITLE");

    // Without -q; each field read as Latin-1 must be named once on stderr.
    r = Run({"--output", work.file("out"), in});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Tag field TITLE is not UTF-8; it was read as Latin-1."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Tag field ARTIST is not UTF-8; it was read as Latin-1."), std::string::npos) << r.err;
    EXPECT_EQ(MutagenValues(work.file("out/latin1.mp3"), "TIT2"), "\xC3\xA9t\xC3\xA9 TITLE");
    EXPECT_EQ(MutagenValues(work.file("out/latin1.mp3"), "TPE1"), "Bj\xC3\xB6rk ARTI");
}

// One instance per extension, named after it, e.g.
// Table/Latin1Comments.AreReadAsLatin1AndNamed/flac.
INSTANTIATE_TEST_SUITE_P(Table, Latin1Comments,
                         ::testing::Values(Latin1Case{"flac", "flac"}, Latin1Case{"ogg", "libvorbis"},
                                           Latin1Case{"opus", "libopus"}),
                         [](const ::testing::TestParamInfo<Latin1Case>& i) { return std::string(i.param.ext); });

// Files with five thousand comment fields: FFmpeg reads them with the
// comments hidden, TagLib reads them all, and every one reaches the MP3.
// (Timing and memory are the hostile-metadata benchmark's.)
struct ManyFieldsCase {
    // kind is joined to "mutagen." to build the class path, e.g. "mutagen.flac.FLAC".
    const char* name;
    const char* codec;  // ffmpeg's encoder
    const char* kind;   // mutagen's class
};
void PrintTo(const ManyFieldsCase& c, std::ostream* os) { *os << c.name; }

class ManyFields : public Cli, public ::testing::WithParamInterface<ManyFieldsCase> {};

TEST_P(ManyFields, EveryOneGoesAlong)
{
    const ManyFieldsCase& c = GetParam();
    const std::string in = In(std::string("many.") + c.name);
    int status = 0;
    RunCommand(std::string("ffmpeg -nostdin -v error -f lavfi -i sine=duration=1 -c:a ") + c.codec + " " +
                   ShellQuote(in),
               &status);
    ASSERT_EQ(status, 0);
    // Adds FIELD00000 to FIELD04999, then a TITLE that the list must show.
    RunCommand("/usr/bin/python3 -c " +
                   ShellQuote(std::string("import sys, mutagen.flac, mutagen.oggvorbis, mutagen.oggopus\n"
                                          "f = mutagen.") + c.kind + "(sys.argv[1])\n"
                              "for i in range(5000):\n    f['FIELD%05d' % i] = 'value %d' % i\n"
                              "f['TITLE'] = 'Many'\nf.save()\n") +
                   " " + ShellQuote(in),
               &status);
    ASSERT_EQ(status, 0);
    CliResult r = Run({"--list", in});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto cells = Split(Lines(r.out).at(1), '\t');
    EXPECT_EQ(cells.at(8), "Many");
    EXPECT_EQ(cells.at(14), "00:00:01");

    r = Run({"-q", "--output", work.file("out"), in});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = work.file("out/many.mp3");
    EXPECT_NEAR(ProbeAudio(out, true).duration, 1.0, 0.06);
    // A field with no standard meaning reaches the MP3 as a TXXX frame under its own name.
    EXPECT_EQ(MutagenValues(out, "TXXX:FIELD04999"), "value 4999");
    // All 5000 arrive, not only the first few.
    EXPECT_EQ(OverTagKeys(out, "sum(k.startswith('TXXX:FIELD') for k in keys)"), "5000\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ManyFields,
                         ::testing::Values(ManyFieldsCase{"flac", "flac", "flac.FLAC"},
                                           ManyFieldsCase{"ogg", "libvorbis", "oggvorbis.OggVorbis"},
                                           ManyFieldsCase{"opus", "libopus", "oggopus.OggOpus"}),
                         [](const ::testing::TestParamInfo<ManyFieldsCase>& i) { return std::string(i.param.name); });

// A WMA header holds at most 65,535 attributes: a source with more fields
// keeps the first that fit, says so, and still converts and verifies.
TEST_F(Cli, MoreFieldsThanAWmaHoldsKeepTheFirstAndSaySo)
{
    const std::string in = In("many.flac");
    int status = 0;
    RunCommand("ffmpeg -nostdin -v error -f lavfi -i sine=duration=1 -c:a flac -metadata title=Many " + ShellQuote(in),
               &status);
    ASSERT_EQ(status, 0);
    // extend appends 70000 fields to whatever tags the file already holds, more than the 65,535 a
    // WMA header can take.
    RunCommand("/usr/bin/python3 -c " +
                   ShellQuote("import sys, mutagen.flac\nf = mutagen.flac.FLAC(sys.argv[1])\n"
                              "f.tags.extend(('FIELD%05d' % i, 'value %d' % i) for i in range(70000))\nf.save()\n") +
                   " " + ShellQuote(in),
               &status);
    ASSERT_EQ(status, 0);
    // No -q, so the "Verified: " line on stdout can be checked.
    const CliResult r = Run({"--format", "wma", "--output", work.file("out"), in});
    // Only the first 2000 characters are shown on failure, since stderr may be long.
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find("The output's tag holds at most 65471 values;"), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_NE(r.out.find("Verified: "), std::string::npos) << r.out.substr(0, 2000);
    // mutagen, not FFmpeg: FFmpeg's dictionary takes minutes over 65,000 attributes.
    const std::string out = work.file("out/many.wma");
    const std::string counted = RunCommand(
        "/usr/bin/python3 -c " +
        ShellQuote("import sys, mutagen.asf\nt = mutagen.asf.ASF(sys.argv[1]).tags\n"
                   "names = set(k for k, v in t if k.startswith('FIELD'))\n"
                   "print(len(names), 'FIELD00000' in names, 'FIELD69999' in names, t['Title'][0],\n"
                   "      round(mutagen.asf.ASF(sys.argv[1]).info.length))") +
        " " + ShellQuote(out));
    // Python prints five space-separated values: the count of distinct FIELD names, whether
    // FIELD00000 is present, whether FIELD69999 is present, the title, and the length rounded to
    // seconds.
    const auto words = Split(counted.substr(0, counted.find('\n')), ' ');
    ASSERT_EQ(words.size(), 5u) << counted;
    EXPECT_GT(std::stoi(words[0]), 65000) << counted;
    // The count must lie between 65000 and the limit the warning names. With FIELD00000 kept and
    // FIELD69999 dropped, the fields are kept from the start.
    EXPECT_LE(std::stoi(words[0]), 65471) << counted;
    EXPECT_EQ(words[1] + " " + words[2] + " " + words[3] + " " + words[4], "True False Many 1");
}

// A field larger than the program reads (1 MB of text) is left out with a
// warning; the fields around it and the audio go along as they are.
struct OversizedCase {
    // make is a std::string because each ID3 case is kId3Make joined with its own save line.
    const char* name;
    const char* file;
    std::string make; // python with mutagen: writes to sys.argv[1]
    const char* field;  // as the warning names it
};
void PrintTo(const OversizedCase& c, std::ostream* os) { *os << c.name; }

class OversizedField : public Cli, public ::testing::WithParamInterface<OversizedCase> {};

TEST_P(OversizedField, IsLeftOutWithAWarning)
{
    const OversizedCase& c = GetParam();
    const std::string in = In(c.file);
    const std::string ext = fs::path(in).extension().string();
    // The extension picks the encoder: .mp3 gives libmp3lame, .opus gives libopus, and anything
    // else (here .ogg) gives libvorbis.
    const char* codec = ext == ".mp3" ? "libmp3lame" : ext == ".opus" ? "libopus" : "libvorbis";
    int status = 0;
    RunCommand(std::string("ffmpeg -nostdin -v error -f lavfi -i sine=duration=2 -c:a ") + codec + " " +
                   ShellQuote(in),
               &status);
    ASSERT_EQ(status, 0);
    // big is 3 << 19 = 1,572,864 characters, above the 1 MB the program reads.
    RunCommand("/usr/bin/python3 -c " + ShellQuote("import sys, mutagen, mutagen.id3\nbig = 'x' * (3 << 19)\n" + c.make) +
                   " " + ShellQuote(in),
               &status);
    ASSERT_EQ(status, 0);

    CliResult r = Run({"--list", in});
    ASSERT_EQ(r.status, 0) << r.err;
    auto cells = Split(Lines(r.out).at(1), '\t');
    EXPECT_EQ(cells.at(8), "Big Title");
    // The oversized comment shows as an empty cell, while the title beside it is listed.
    EXPECT_EQ(cells.at(11), ""); // the comment column

    r = Run({"--output", work.file("out"), in});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string warning = std::string("Tag field ") + c.field + " is larger than this program reads";
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    // find equals rfind only when the warning appears exactly once.
    EXPECT_EQ(r.err.find(warning), r.err.rfind(warning)) << r.err;
    // The output keeps the input's stem: big24.mp3 becomes out/big24.mp3, and big.ogg becomes
    // out/big.mp3.
    const std::string out = work.file("out/" + fs::path(in).stem().string() + ".mp3");
    EXPECT_NEAR(ProbeAudio(out, true).duration, 2.0, 0.06);
    EXPECT_EQ(MutagenValues(out, "TIT2"), "Big Title");
    EXPECT_EQ(MutagenValues(out, "TXXX:AFTER"), "still here");
    // No key starting with COMM or XWVL may reach the output.
    EXPECT_EQ(OverTagKeys(out, "sorted(k[:4] for k in keys if k[:4] in ('COMM', 'XWVL'))"), "[]\n");
}

// Builds the tag in memory only; each case appends the save call that picks ID3v2.4 or ID3v2.3.
const std::string kId3Make = "t = mutagen.id3.ID3()\n"
                             "t.add(mutagen.id3.TIT2(encoding=3, text='Big Title'))\n"
                             "t.add(mutagen.id3.COMM(encoding=3, lang='eng', desc='', text=big))\n"
                             "t.add(mutagen.id3.TXXX(encoding=3, desc='AFTER', text='still here'))\n";
// mutagen.File opens the Ogg file as it finds it, and save() writes the three fields back into it.
const std::string kXiphMake = "f = mutagen.File(sys.argv[1])\n"
                              "f['TITLE'] = 'Big Title'\nf['COMMENT'] = big\nf['AFTER'] = 'still here'\nf.save()\n";

INSTANTIATE_TEST_SUITE_P(
    Table, OversizedField,
    ::testing::Values(OversizedCase{"id3v24", "big24.mp3", kId3Make + "t.save(sys.argv[1], v2_version=4)\n", "COMM"},
                      OversizedCase{"id3v23", "big23.mp3", kId3Make + "t.save(sys.argv[1], v2_version=3)\n", "COMM"},
                      OversizedCase{"vorbis", "big.ogg", kXiphMake, "COMMENT"},
                      OversizedCase{"opus", "big.opus", kXiphMake, "COMMENT"}),
    [](const ::testing::TestParamInfo<OversizedCase>& i) { return std::string(i.param.name); });

// blocker is a regular file, so no folder can be made beneath it; the batch fails with status 1
// and names the folder.
TEST_F(Cli, BatchErrorGivesStatusOne)
{
    Put("mono44k_3s.mp3", "a.mp3");
    WriteFileBytes(work.file("blocker"), "x");
    const CliResult r = Run({"--output", work.file("blocker/out"), In("a.mp3")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Fail to create folder " + work.file("blocker/out") + " !"), std::string::npos) << r.err;
}

// mustSay is a piece of text that must appear somewhere in stderr.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* mustSay;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CliUsage : public Cli, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, BadValuesAreUsageErrors)
{
    std::vector<std::string> args = GetParam().args;
    const CliResult r = Run(args);
    // Every usage error exits with 2 and prints nothing on stdout.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().mustSay), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliUsage,
    ::testing::Values(UsageCase{"bitrate",
                                {"--bitrate", "100", "x"},
                                "use one of 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320"},
                      UsageCase{"frequency",
                                {"--frequency", "44000", "x"},
                                "auto, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000"},
                      UsageCase{"channels", {"--channels", "surround", "x"}, "auto, mono, stereo, joint or dual"},
                      UsageCase{"profile", {"--profile", "56", "x"}, "from 12 to 55"},
                      UsageCase{"format", {"--format", "ape", "x"}, "use mp3, wma, flac, opus, vorbis, aac, alac, wav or aiff"},
                      UsageCase{"unknown", {"--loud", "x"}, "unknown option '--loud'"},
                      UsageCase{"missing_value", {"--bitrate"}, "--bitrate needs a value"},
                      UsageCase{"no_jobs", {"--jobs", "0", "x"}, "is not a number of files from 1 to 64"},
                      UsageCase{"no_paths", {}, "no files or folders given"},
                      UsageCase{"missing_path", {"/no/such/place.mp3"}, "/no/such/place.mp3: no such file or folder"}),
    [](const ::testing::TestParamInfo<UsageCase>& i) { return std::string(i.param.name); });

// Ctrl-C closes the file being written and keeps nothing of it: no cut file
// under the output's name that a later --skip-existing would take for done.
TEST_F(Cli, CtrlCKeepsNoPartialFileAndTheSameCommandConvertsItAll)
{
    // A 120-second input keeps the conversion running long enough to be interrupted while it
    // writes.
    Put("stereo44k_120s.mp3", "long.mp3");
    // Both runs use --skip-existing; a cut file under the output's name would make the second run
    // skip the input.
    const std::vector<std::string> args = {"--skip-existing", "--output", work.file("out"), In("long.mp3")};
    const pid_t pid = Spawn(args);
    const std::string out = work.file("out/long.mp3");
    // Waits until temporary outputs in "out" hold at least 100000 bytes, so SIGINT arrives in the
    // middle of writing.
    ASSERT_TRUE(WaitUntil([&] { return TempOutputBytes(work.file("out")) >= 100000; }, 30000));
    kill(pid, SIGINT);
    CliResult r = Finish(pid);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_FALSE(FileExists(out)) << "the cut file never takes the output's name";
    EXPECT_TRUE(TempOutputsIn(work.file("out")).empty());
    EXPECT_NE(r.err.find("Removed the unfinished output " + out + "."), std::string::npos) << r.err;

    // The same command again must now produce the full 120 seconds.
    r = Run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const ProbeResult p = ProbeAudio(out, true);
    ASSERT_EQ(p.codec, "mp3");
    EXPECT_EQ(p.errors, "");
    EXPECT_NEAR(p.duration, 120.0, 0.1);
}

TEST_F(Cli, HelpAndVersion)
{
    CliResult r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: wavorin-cli [options] PATH..."), std::string::npos);
    r = Run({"--version"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 checks that stdout begins with "wavorin-cli ".
    EXPECT_EQ(r.out.rfind("wavorin-cli ", 0), 0u);
}

TEST_F(Cli, AFifoNamedLikeAnMp3NeverBlocks)
{
    Put("stereo44k_3s.mp3", "a.mp3");
    // Opening a FIFO for reading waits for a writer, so both runs go through FinishWithin with a
    // 20-second bound.
    ASSERT_EQ(mkfifo(In("pipe.mp3").c_str(), 0600), 0);
    CliResult r = FinishWithin(Spawn({"--list", work.file("in")}), 20);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[1].substr(0, 6), "a.mp3\t") << "a folder scan takes regular files only";

    // Named directly, the FIFO is refused with its reason, and the status is 1.
    r = FinishWithin(Spawn({"--output", work.file("out"), In("pipe.mp3")}), 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(In("pipe.mp3") + ": Not a regular file; skipped"), std::string::npos) << r.err;
}

TEST_F(Cli, InterruptWhileReadingEndsWith130)
{
    Put("tiny44k_1s.mp3", "a.mp3");
    // Hard links share one file's data, so the 2000 inputs cost no copies.
    for (int i = 0; i < 2000; ++i)
        fs::create_hard_link(In("a.mp3"), In("copy" + std::to_string(i) + ".mp3"));
    for (const bool list : {true, false}) {
        SCOPED_TRACE(list ? "--list" : "converting");
        SpawnOptions options;
        // SIGINT, sent right after spawning, stays pending until the program unblocks it instead
        // of acting before the program is ready.
        options.interruptsPending = true;
        std::vector<std::string> args = {"--output", work.file("out"), work.file("in")};
        if (list)
            args = {"--list", work.file("in")};
        const pid_t pid = Spawn(args, options);
        kill(pid, SIGINT); // arrives while the files are being read
        const CliResult r = FinishWithin(pid, 30);
        EXPECT_EQ(r.status, 130) << r.err;
        EXPECT_FALSE(fs::exists(work.file("out"))) << "nothing was converted";
    }
}

// A tag of a hundred megabytes keeps a library busy for seconds over one
// file; Ctrl-C or termination still ends the program within about a second,
// whether the file is being read for the list or converted, and nothing of
// an unfinished output stays.
TEST_F(Cli, ASignalIsHonouredInTheMiddleOfAHugeTag)
{
    // Three hundred thousand fields: seconds to read and to write, where a
    // single oversized field would be left out at once.
    int status = 0;
    const std::string in = In("huge.flac");
    RunCommand("ffmpeg -nostdin -v error -f lavfi -i sine=duration=5 -c:a flac " + ShellQuote(in), &status);
    ASSERT_EQ(status, 0);
    RunCommand("/usr/bin/python3 -c " +
                   ShellQuote("import sys, mutagen.flac\nf = mutagen.flac.FLAC(sys.argv[1])\n"
                              "f.tags.extend(('FIELD%06d' % i, 'value %d' % i) for i in range(300000))\nf.save()\n") +
                   " " + ShellQuote(in),
               &status);
    ASSERT_EQ(status, 0);
    // Both cases read the same file; the listing one uses SIGTERM and the converting one uses
    // SIGINT, so both signals are covered.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int signal;
        double seconds; // reading stops at once; a file being written gets its second
    };
    for (const Case& c : {Case{"listing", {"--list", in}, SIGTERM, 0.5},
                          Case{"converting", {"--output", work.file("out"), in}, SIGINT, 1.6}}) {
        SCOPED_TRACE(c.name);
        const pid_t pid = Spawn(c.args);
        // Listing waits a fixed 300 ms so that reading is under way. Converting waits until a
        // temporary output exists, so the signal arrives while a file is being written.
        if (c.args[0] == "--list")
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        else
            ASSERT_TRUE(WaitUntil([&] { return !TempOutputsIn(work.file("out")).empty(); }, 60000));
        const auto sent = std::chrono::steady_clock::now();
        kill(pid, c.signal);
        const CliResult r = FinishWithin(pid, 60);
        // Measured from the kill to the reaping of the process.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        EXPECT_EQ(r.status, 130) << r.err;
        EXPECT_LT(seconds, c.seconds);
        // "out" may exist after the interrupted conversion, but it must be empty.
        if (fs::exists(work.file("out"))) {
            EXPECT_TRUE(fs::is_empty(work.file("out"))) << "no output, finished or not";
        }
    }
}

TEST_F(Cli, AFullStandardOutputIsAnError)
{
    Put("stereo44k_3s.mp3", "a.mp3");
    SpawnOptions options;
    // On Linux every write to /dev/full fails with no space left, so nothing --list prints can be
    // written.
    options.stdoutPath = "/dev/full";
    const CliResult r = FinishWithin(Spawn({"--list", work.file("in")}, options), 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("wavorin-cli: cannot write to standard output"), std::string::npos) << r.err;
}

TEST_F(Cli, AClosedPipeNeverCutsTheConversionShort)
{
    for (int i = 0; i < 3; ++i)
        Put("stereo44k_3s.mp3", "a" + std::to_string(i) + ".mp3");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With the read end closed before spawning, every write the child makes to this pipe fails.
    close(fds[0]); // nobody reads
    SpawnOptions options;
    options.stdoutFd = fds[1];
    const pid_t pid = Spawn({"--output", work.file("out"), work.file("in")}, options);
    // The parent closes its own copy of the write end once the child holds it.
    close(fds[1]);
    const CliResult r = FinishWithin(pid, 60);
    EXPECT_EQ(r.status, 1) << "status " << r.status << ": " << r.err;
    EXPECT_NE(r.err.find("wavorin-cli: cannot write to standard output"), std::string::npos) << r.err;
    // All three files are still converted whole, even though every write to stdout failed.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(ProbeAudio(work.file("out/a" + std::to_string(i) + ".mp3")).duration, 3.0, 0.05) << i;
}

} // namespace
