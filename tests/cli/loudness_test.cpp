// Loudness as a user gets it from wavorin-cli: --analyze against ffmpeg's
// ebur128 filter and loudgain, gain tags read back by mutagen from every
// output, album gains whatever the order files finish in, and album runs
// that are killed or meet a damaged file.

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "CliLibrary.h"

// As the program measures a library: whole folders, at least this many files a round.
constexpr size_t kAnalyzeRoundForTest = 64;
#include "batch/OutputFiles.h"

namespace fs = std::filesystem;

namespace {

std::string Tools(const std::string& args)
{
    int status = -1;
    const std::string out = RunCommand("/usr/bin/python3 " + ShellQuote(LOUDNESS_TOOLS) + " " + args, &status);
    EXPECT_EQ(status, 0) << args << "\n" << out;
    return out;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Split(const std::string& text, char by)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, by);)
        parts.push_back(part);
    return parts;
}

// Loudness (LUFS) and true peak (dBTP) of one file.
struct Reading {
    double lufs = 0, dbtp = 0;
};

class Loudness : public Library {
protected:
    // A signal made by sox into the library folder.
    void Make(const std::string& as, const std::string& soxArgs)
    {
        fs::create_directories(fs::path(In(as)).parent_path());
        int status = -1;
        // -R: the same noise every time, so a reading is repeatable.
        const std::string out = RunCommand("sox -R " + soxArgs + " 2>&1", &status);
        ASSERT_EQ(status, 0) << soxArgs << "\n" << out;
    }
    // The same as an MP3 with an album tag (and other tags lame takes).
    void MakeMp3(const std::string& as, const std::string& album, const std::string& soxSynth)
    {
        const std::string wav = work.file("tmp.wav");
        Make(as, "-n -r 44100 -c 2 -b 16 " + ShellQuote(wav) + " " + soxSynth);
        fs::create_directories(fs::path(In(as)).parent_path());
        int status = -1;
        const std::string out = RunCommand("lame --quiet -b 192 --tt " + ShellQuote(fs::path(as).stem().string()) +
                                               (album.empty() ? "" : " --tl " + ShellQuote(album)) + " " +
                                               ShellQuote(wav) + " " + ShellQuote(In(as)) + " 2>&1",
                                           &status);
        ASSERT_EQ(status, 0) << out;
        fs::remove(wav);
    }

    // --analyze --json of the last run, by path ("album:<folder>|<album>" for albums).
    std::map<std::string, Reading> Analyzed(const std::string& out)
    {
        std::map<std::string, Reading> found;
        const std::regex track(R"re("event":"(track|album)","(?:path|folder)":"([^"]*)","album":"([^"]*)".*"loudness":(-?[0-9.]+),"true_peak":[0-9.]+,"true_peak_dbtp":(-?[0-9.]+))re");
        for (const std::string& line : Split(out, '\n')) {
            std::smatch m;
            if (!std::regex_search(line, m, track))
                continue;
            const std::string key = m[1] == "track" ? std::string(m[2]) : "album:" + std::string(m[2]) + "|" + std::string(m[3]);
            found[key] = {std::stod(m[4]), std::stod(m[5])};
        }
        return found;
    }

    // loudgain's reading of files (with -a, also "Album").
    std::map<std::string, Reading> Loudgain(const std::vector<std::string>& files, bool album)
    {
        std::string args = album ? "loudgain -a" : "loudgain";
        for (const std::string& f : files)
            args += " " + ShellQuote(f);
        std::map<std::string, Reading> found;
        for (const std::string& line : Split(Tools(args), '\n')) {
            const std::vector<std::string> cols = Split(line, '\t');
            if (cols.size() == 3)
                found[cols[0]] = {std::stod(cols[1]), std::stod(cols[2])};
        }
        return found;
    }

    Reading Ffmpeg(const std::string& file)
    {
        const std::vector<std::string> cols = Split(Tools("ffmpeg " + ShellQuote(file)), ' ');
        EXPECT_EQ(cols.size(), 2u);
        return cols.size() == 2 ? Reading{std::stod(cols[0]), std::stod(cols[1])} : Reading{};
    }

    // The gain fields mutagen finds in a file, key to values.
    std::multimap<std::string, std::string> Gains(const std::string& file)
    {
        std::multimap<std::string, std::string> found;
        for (const std::string& line : Split(Tools("gains " + ShellQuote(file)), '\n')) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos)
                found.emplace(line.substr(0, eq), line.substr(eq + 1));
        }
        return found;
    }

    static double Db(const std::string& text) { return std::stod(text); } // "-6.52 dB"
};

// Signals a meter can get wrong: gating (quiet and loud parts), a mono
// channel, true peaks between samples above full scale, 5.1 with its LFE,
// high rates and 24 bits, an MP3 decoded by mpg123.
TEST_F(Loudness, AnalyzeAgreesWithFfmpegAndLoudgain)
{
    Make("pink.wav", "-n -r 44100 -c 2 -b 16 " + In("pink.wav") + " synth 8 pinknoise vol 0.3");
    Make("gated.flac", "-n -r 96000 -c 2 -b 24 " + In("gated.flac") +
                           " synth 5 pinknoise vol 0.01 : synth 5 pinknoise vol 0.4");
    Make("mono.flac", "-n -r 48000 -c 1 -b 24 " + In("mono.flac") + " synth 5 sine 1000 vol 0.5");
    Make("square.wav", "-n -r 44100 -c 2 -b 16 " + In("square.wav") + " synth 4 square 2205 vol 0.98");
    Make("surround.flac", "-n -r 48000 -c 6 -b 16 " + In("surround.flac") +
                              " synth 4 sine 100 sine 300 sine 500 sine 60 sine 700 pinknoise vol 0.3");
    MakeMp3("song.mp3", "", "synth 6 brownnoise vol 0.6");

    const CliResult r = Run({"--analyze", "--json", "--jobs", "2", work.file("in")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, Reading> ours = Analyzed(r.out);
    for (const char* name : {"pink.wav", "gated.flac", "mono.flac", "square.wav", "surround.flac", "song.mp3"}) {
        SCOPED_TRACE(name);
        const std::string path = In(name);
        ASSERT_TRUE(ours.count(path)) << r.out;
        const Reading ffmpeg = Ffmpeg(path);
        EXPECT_NEAR(ours.at(path).lufs, ffmpeg.lufs, 0.1);
        EXPECT_NEAR(ours.at(path).dbtp, ffmpeg.dbtp, 0.1);
        const Reading loudgain = Loudgain({path}, false).at(path);
        EXPECT_NEAR(ours.at(path).lufs, loudgain.lufs, 0.1);
        EXPECT_NEAR(ours.at(path).dbtp, loudgain.dbtp, 0.1);
    }
    EXPECT_GT(ours.at(In("square.wav")).dbtp, 0.0) << "a square wave's true peak lies above its samples";
}

// Silence and a file too short to measure are measured as nothing, said as
// such, and are no failure; a damaged file is one.
TEST_F(Loudness, AnalyzeSaysWhatCannotBeMeasured)
{
    Make("silence.wav", "-n -r 44100 -c 2 -b 16 " + In("silence.wav") + " trim 0 3");
    Make("short.wav", "-n -r 44100 -c 2 -b 16 " + In("short.wav") + " synth 0.2 sine 440");
    CliResult r = Run({"--analyze", work.file("in")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "track\t" + In("short.wav") + "\t\t-\t-\t-\t-\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "track\t" + In("silence.wav") + "\t\t-\t-\t-\t-\n")) << r.out;

    Put("damaged_noise.flac", "damaged.flac");
    r = Run({"--analyze", work.file("in")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, In("damaged.flac") + ": An error occurred while decoding")) << r.err;
    EXPECT_TRUE(Contains(r.out, "track\t" + In("damaged.flac") + "\t\t-\t-\t-\t-\n")) << r.out;
    EXPECT_EQ(FilesBelow(work.file("in")), (std::set<std::string>{"damaged.flac", "short.wav", "silence.wav"}));
}

// A library is measured a few whole folders at a time, so that it is never
// held whole: more folders than one round holds give, line for line, what
// each folder measured alone gives (an album cut between two rounds would
// show twice, with other figures), and the TSV's header once.
TEST_F(Loudness, ALibraryIsMeasuredInRoundsOfWholeFolders)
{
    const char* const fixtures[] = {"tiny44k_1s.mp3", "stereo44k_3s.mp3", "quiet44k_3s.mp3", "mono22k_0.9s.mp3"};
    const int folders = 5, files = int(kAnalyzeRoundForTest) / 4 + 1; // the fifth folder starts a second round
    std::string alone;
    for (int f = 0; f < folders; ++f) {
        const std::string folder = "Album" + std::to_string(f);
        for (int i = 0; i < files; ++i)
            Put(fixtures[(i + f) % 4], folder + "/t" + std::to_string(i / 10) + std::to_string(i % 10) + ".mp3");
        const CliResult one = Run({"--analyze", "--jobs", "2", In(folder)});
        ASSERT_EQ(one.status, 0) << one.err;
        alone += one.out.substr(one.out.find('\n') + 1);
    }
    const CliResult all = Run({"--analyze", "--jobs", "2", "-r", work.file("in")});
    ASSERT_EQ(all.status, 0) << all.err;
    ASSERT_TRUE(all.out.rfind("Kind\tPath\t", 0) == 0) << all.out;
    EXPECT_EQ(all.out.find("Kind\t", 1), std::string::npos) << "one header";
    EXPECT_EQ(all.out.substr(all.out.find('\n') + 1), alone);
    EXPECT_EQ(std::count(alone.begin(), alone.end(), '\n'), folders * (files + 1));
}

// One folder with two albums, files without an album tag, and a subfolder
// that reuses an album name: the album gains are loudgain's for each
// album's files, and one or two files at once give the same bytes, though
// the short last file of an album ends before the long first one.
TEST_F(Loudness, AlbumGainsAreTheSameWithOneOrTwoFilesAtOnce)
{
    MakeMp3("A/1 long.mp3", "One", "synth 20 pinknoise vol 0.5");
    MakeMp3("A/2 short.mp3", "One", "synth 2 sine 440 vol 0.2");
    MakeMp3("A/3.mp3", "Two", "synth 4 brownnoise vol 0.7");
    MakeMp3("A/4.mp3", "", "synth 3 whitenoise vol 0.1");
    MakeMp3("A/5.mp3", "Two", "synth 3 sine 220 vol 0.9");
    MakeMp3("A/sub/6.mp3", "One", "synth 3 pinknoise vol 0.1");
    for (const char* jobs : {"1", "2"})
        ASSERT_EQ(Run({"-q", "--jobs", jobs, "--replaygain", "album", "--mirror", "-r", "--output",
                       work.file(std::string("out") + jobs), work.file("in")})
                      .status,
                  0);

    const std::set<std::string> files = FilesBelow(work.file("out1"));
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(files, FilesBelow(work.file("out2")));
    for (const std::string& f : files)
        EXPECT_EQ(ReadFileBytes(work.file("out1/" + f)), ReadFileBytes(work.file("out2/" + f))) << f;

    struct AlbumCase {
        std::vector<std::string> members;
    };
    for (const AlbumCase& album : {AlbumCase{{"A/1 long", "A/2 short"}}, AlbumCase{{"A/3", "A/5"}},
                                   AlbumCase{{"A/4"}}, AlbumCase{{"A/sub/6"}}}) {
        std::vector<std::string> sources;
        for (const std::string& m : album.members)
            sources.push_back(In(m + ".mp3"));
        const std::map<std::string, Reading> loudgain = Loudgain(sources, true);
        for (const std::string& m : album.members) {
            SCOPED_TRACE(m);
            const auto gains = Gains(work.file("out2/" + m + ".mp3"));
            ASSERT_EQ(gains.count("replaygain_album_gain"), 1u);
            ASSERT_EQ(gains.count("replaygain_track_gain"), 1u);
            EXPECT_NEAR(Db(gains.find("replaygain_album_gain")->second), -18.0 - loudgain.at("Album").lufs, 0.1);
            EXPECT_NEAR(Db(gains.find("replaygain_track_gain")->second), -18.0 - loudgain.at(In(m + ".mp3")).lufs,
                        0.1);
            EXPECT_NEAR(20 * std::log10(std::stod(gains.find("replaygain_album_peak")->second)),
                        loudgain.at("Album").dbtp, 0.1);
        }
    }
}

struct OutputCase {
    const char* format;
    const char* extension;
};
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.format; }

class EveryOutput : public Loudness, public ::testing::WithParamInterface<OutputCase> {};

// Every output carries each gain once, the source's own old gains replaced;
// Opus carries R128 gains in Q7.8 with its header's gain left at 0.
TEST_P(EveryOutput, CarriesTheMeasuredGainsOnce)
{
    const OutputCase& c = GetParam();
    MakeMp3("a.mp3", "Album", "synth 3 pinknoise vol 0.5");
    MakeMp3("b.mp3", "Album", "synth 3 sine 440 vol 0.3");
    // Old gains in the source, as another scanner left them.
    RunCommand("/usr/bin/python3 -c " +
               ShellQuote("import sys\nfrom mutagen.id3 import ID3, TXXX\nt = ID3(sys.argv[1])\n"
                          "t.add(TXXX(encoding=3, desc='REPLAYGAIN_TRACK_GAIN', text=['+9.99 dB']))\n"
                          "t.add(TXXX(encoding=3, desc='replaygain_album_gain', text=['+9.99 dB']))\n"
                          "t.add(TXXX(encoding=3, desc='R128_TRACK_GAIN', text=['1234']))\nt.save()") +
               " " + ShellQuote(In("a.mp3")));
    const CliResult r = Run({"--analyze", "--json", work.file("in")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, Reading> measured = Analyzed(r.out);
    const CliResult conv =
        Run({"--format", c.format, "--replaygain", "album", "--output", work.file("out"), work.file("in")});
    ASSERT_EQ(conv.status, 0) << conv.out << conv.err;

    const Reading& album = measured.at("album:" + work.file("in") + "/|Album");
    for (const char* name : {"a", "b"}) {
        SCOPED_TRACE(name);
        const Reading& track = measured.at(In(std::string(name) + ".mp3"));
        const auto gains = Gains(work.file("out/" + std::string(name) + "." + c.extension));
        std::multimap<std::string, std::string> want;
        if (std::string(c.format) == "opus") {
            want = {{"opus_output_gain", "0"},
                    {"r128_album_gain", std::to_string(int(std::lround((-23.0 - album.lufs) * 256)))},
                    {"r128_track_gain", std::to_string(int(std::lround((-23.0 - track.lufs) * 256)))}};
            // Rounded readings may differ by one step of 1/256 dB.
            ASSERT_EQ(gains.size(), want.size());
            for (const auto& [key, value] : want)
                EXPECT_NEAR(std::stoi(gains.find(key)->second), std::stoi(value), 2) << key;
            continue;
        }
        char text[64];
        auto db = [&](double v) { return (std::snprintf(text, sizeof text, "%.2f dB", v), std::string(text)); };
        auto peak = [&](double dbtp) { return std::pow(10.0, dbtp / 20.0); };
        ASSERT_EQ(gains.size(), 4u);
        EXPECT_EQ(gains.find("replaygain_track_gain")->second, db(-18.0 - track.lufs));
        EXPECT_EQ(gains.find("replaygain_album_gain")->second, db(-18.0 - album.lufs));
        EXPECT_NEAR(std::stod(gains.find("replaygain_track_peak")->second), peak(track.dbtp), 0.001);
        EXPECT_NEAR(std::stod(gains.find("replaygain_album_peak")->second), peak(album.dbtp), 0.001);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryOutput,
                         ::testing::Values(OutputCase{"mp3", "mp3"}, OutputCase{"wma", "wma"},
                                           OutputCase{"flac", "flac"}, OutputCase{"vorbis", "ogg"},
                                           OutputCase{"opus", "opus"}, OutputCase{"aac", "m4a"},
                                           OutputCase{"alac", "m4a"}, OutputCase{"wav", "wav"},
                                           OutputCase{"aiff", "aiff"}),
                         [](const auto& p) { return std::string(p.param.format); });

// Killed while its album converts, no output of the album has a name yet;
// the same command with --skip-existing then writes what a clean run writes.
TEST_F(Loudness, AKilledAlbumRunIsMadeGoodBySkipExisting)
{
    for (const char* name : {"1", "2", "3"})
        Put("stereo44k_120s.mp3", std::string("A/") + name + ".mp3");
    const auto args = [&](const std::string& out) {
        return std::vector<std::string>{"--jobs",  "2",     "--replaygain", "album", "--skip-existing",
                                        "--format", "flac", "--output",     out,     "-r",
                                        work.file("in")};
    };
    const pid_t pid = Spawn(args(work.file("out")));
    ASSERT_TRUE(WaitUntil([&] { return Contains(FileText(work.file("stdout")), "its tags follow"); }, 60000));
    kill(pid, SIGKILL);
    EXPECT_EQ(FinishWithin(pid, 20).status, 128 + SIGKILL);
    for (const std::string& f : FilesBelow(work.file("out")))
        EXPECT_TRUE(IsTempOutputName(fs::path(f).filename().string())) << f << " has its name without its album gain";

    CliResult r = Run(args(work.file("out")));
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run(args(work.file("clean")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesBelow(work.file("out")), (std::set<std::string>{"1.flac", "2.flac", "3.flac"}));
    for (const char* f : {"1.flac", "2.flac", "3.flac"})
        EXPECT_EQ(ReadFileBytes(work.file(std::string("out/") + f)), ReadFileBytes(work.file(std::string("clean/") + f)))
            << f;
}

// Ctrl-C while an album's first files wait for its last: nothing of the
// album is kept under any name, and the same command converts it all.
TEST_F(Loudness, CtrlCWhileAnAlbumWaitsKeepsNothingOfIt)
{
    for (const char* name : {"1", "2", "3"})
        Put("stereo44k_120s.mp3", std::string(name) + ".mp3");
    const std::vector<std::string> args = {"--jobs", "1", "--replaygain", "album", "--skip-existing",
                                           "--output", work.file("out"), work.file("in")};
    const pid_t pid = Spawn(args);
    ASSERT_TRUE(WaitUntil([&] { return Contains(FileText(work.file("stdout")), "its tags follow"); }, 60000));
    kill(pid, SIGINT);
    CliResult r = FinishWithin(pid, 30);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_TRUE(FilesBelow(work.file("out")).empty()) << "neither the waiting file nor the one being written";
    EXPECT_TRUE(Contains(r.err, "its album was not converted to the end")) << r.err;
    r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesBelow(work.file("out")), (std::set<std::string>{"1.mp3", "2.mp3", "3.mp3"}));
    EXPECT_NE(MutagenValues(work.file("out/3.mp3"), "TXXX:REPLAYGAIN_ALBUM_GAIN"), "-");
}

// A damaged file in an album: with keep-going the others get the album
// gain of the files that converted, and the log says one was left out;
// stopping at the first failure, no file of the album keeps a name.
TEST_F(Loudness, ADamagedFileInAnAlbum)
{
    // The damaged WMA reads as a row of album "Wma Album" and fails as it converts.
    MakeMp3("1.mp3", "Wma Album", "synth 4 pinknoise vol 0.5");
    PutBroken("2.wma");
    MakeMp3("3.mp3", "Wma Album", "synth 4 brownnoise vol 0.2");

    // Named in this order, the damaged file comes between the other two.
    const std::vector<std::string> files = {In("1.mp3"), In("2.wma"), In("3.mp3")};
    std::vector<std::string> args = {"--replaygain", "album", "--keep-going", "--output", work.file("going")};
    args.insert(args.end(), files.begin(), files.end());
    CliResult r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "covers 2 of its 3 files: the others failed or were skipped")) << r.err;
    EXPECT_EQ(FilesBelow(work.file("going")), (std::set<std::string>{"1.mp3", "3.mp3"}));
    const std::map<std::string, Reading> loudgain = Loudgain({In("1.mp3"), In("3.mp3")}, true);
    for (const char* f : {"1.mp3", "3.mp3"})
        EXPECT_NEAR(Db(Gains(work.file(std::string("going/") + f)).find("replaygain_album_gain")->second),
                    -18.0 - loudgain.at("Album").lufs, 0.1)
            << f;

    // One at a time, the first file is encoded and waits for its album when the second fails.
    args = {"--jobs", "1", "--replaygain", "album", "--output", work.file("stopped")};
    args.insert(args.end(), files.begin(), files.end());
    r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "its album was not converted to the end")) << r.err;
    EXPECT_TRUE(FilesBelow(work.file("stopped")).empty());
}

// The list's gain columns show what the tags of every kind hold, an Opus
// file's R128 gains as ReplayGain's (5 dB more: -18 LUFS against -23).
TEST_F(Loudness, TheListShowsTheGainsOfEveryTagKind)
{
    MakeMp3("a.mp3", "Album", "synth 3 pinknoise vol 0.5");
    MakeMp3("b.mp3", "Album", "synth 3 sine 440 vol 0.3");
    const CliResult measured = Run({"--analyze", "--json", work.file("in")});
    ASSERT_EQ(measured.status, 0) << measured.err;
    const std::map<std::string, Reading> m = Analyzed(measured.out);
    const double trackGain = -18.0 - m.at(In("a.mp3")).lufs;
    const double albumGain = -18.0 - m.at("album:" + work.file("in") + "/|Album").lufs;
    for (const OutputCase& c : {OutputCase{"mp3", "mp3"}, OutputCase{"wma", "wma"}, OutputCase{"flac", "flac"},
                                OutputCase{"opus", "opus"}, OutputCase{"aac", "m4a"}}) {
        SCOPED_TRACE(c.format);
        const std::string out = work.file(std::string("out_") + c.format);
        ASSERT_EQ(Run({"-q", "--format", c.format, "--replaygain", "album", "--output", out, work.file("in")}).status, 0);
        const CliResult list = Run({"--list", out + "/a." + c.extension});
        ASSERT_EQ(list.status, 0) << list.err;
        const std::vector<std::string> lines = Split(list.out, '\n');
        ASSERT_GE(lines.size(), 2u);
        const std::vector<std::string> header = Split(lines[0], '\t'), cells = Split(lines[1], '\t');
        ASSERT_EQ(header.size(), cells.size());
        ASSERT_EQ(header[header.size() - 2], "Track Gain");
        // Two decimals each way, and Opus's 1/256 dB steps.
        EXPECT_NEAR(Db(cells[cells.size() - 2]), trackGain, 0.015);
        EXPECT_NEAR(Db(cells.back()), albumGain, 0.015);
        EXPECT_TRUE(Contains(cells.back(), " dB")) << cells.back();
    }
}

class Normalised : public Loudness, public ::testing::WithParamInterface<OutputCase> {};

// A quiet source reaches -18 LUFS; a source whose peaks leave too little room
// is scaled only as far as -1 dBTP, in the output as a lossy encoder wrote
// it, not only in what it was given. The gain tags describe the output.
TEST_P(Normalised, ReachesTheTargetAndNeverPassesTheCeiling)
{
    const OutputCase& c = GetParam();
    // Noise with music's treble: an MP3 at 128 kbit/s cuts what lies above 16 kHz.
    Make("quiet.wav", "-n -r 44100 -c 2 -b 16 " + In("quiet.wav") + " synth 6 pinknoise vol 0.2 lowpass 12000");
    // A 15 Hz tone: loud in samples, quiet to the ear.
    Make("low.wav", "-n -r 44100 -c 2 -b 16 " + In("low.wav") + " synth 6 sine 15 vol 0.7");
    const CliResult r = Run({"--format", c.format, "--normalize", "track", "--replaygain", "track", "--output",
                             work.file("out"), work.file("in")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "held so that the true peak stays at -1 dBTP")) << r.out;

    const std::string quiet = work.file(std::string("out/quiet.") + c.extension);
    const std::string low = work.file(std::string("out/low.") + c.extension);
    EXPECT_NEAR(Ffmpeg(quiet).lufs, -18.0, 0.5);
    // loudgain reads true peaks as this program does; ffmpeg's interpolation differs by a few hundredths.
    EXPECT_LE(Loudgain({low}, false).at(low).dbtp, -1.0);
    EXPECT_LE(Ffmpeg(low).dbtp, -0.95);
    EXPECT_GE(Ffmpeg(low).dbtp, -3.0) << "held at the ceiling, not far below it";
    if (std::string(c.format) != "opus") {
        const auto gains = Gains(quiet);
        ASSERT_EQ(gains.count("replaygain_track_gain"), 1u);
        EXPECT_NEAR(Db(gains.find("replaygain_track_gain")->second), 0.0, 0.01) << "it is at its level now";
        EXPECT_NEAR(Db(Gains(low).find("replaygain_track_gain")->second), -18.0 - Ffmpeg(low).lufs, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Normalised,
                         ::testing::Values(OutputCase{"flac", "flac"}, OutputCase{"mp3", "mp3"},
                                           OutputCase{"opus", "opus"}, OutputCase{"vorbis", "ogg"},
                                           OutputCase{"aac", "m4a"}),
                         [](const auto& p) { return std::string(p.param.format); });

// Normalised to the album, the files keep their loudness relative to each
// other, and one or two files at once write the same bytes.
TEST_F(Loudness, NormalisedToTheAlbumKeepsTheFilesRelativeLoudness)
{
    MakeMp3("quiet.mp3", "One", "synth 6 pinknoise vol 0.1");
    MakeMp3("loud.mp3", "One", "synth 4 brownnoise vol 0.6");
    for (const char* jobs : {"1", "2"})
        ASSERT_EQ(Run({"-q", "--jobs", jobs, "--format", "flac", "--normalize", "album", "--replaygain", "album",
                       "--output", work.file(std::string("out") + jobs), work.file("in")})
                      .status,
                  0);
    for (const char* f : {"quiet.flac", "loud.flac"})
        EXPECT_EQ(ReadFileBytes(work.file(std::string("out1/") + f)), ReadFileBytes(work.file(std::string("out2/") + f)))
            << f;
    const std::map<std::string, Reading> before = Loudgain({In("quiet.mp3"), In("loud.mp3")}, true);
    const std::string quiet = work.file("out2/quiet.flac"), loud = work.file("out2/loud.flac");
    const std::map<std::string, Reading> after = Loudgain({quiet, loud}, true);
    EXPECT_NEAR(after.at(loud).lufs - after.at(quiet).lufs, before.at(In("loud.mp3")).lufs - before.at(In("quiet.mp3")).lufs,
                0.1);
    EXPECT_NEAR(after.at("Album").lufs, -18.0, 0.1);
    EXPECT_NEAR(Db(Gains(quiet).find("replaygain_album_gain")->second), 0.0, 0.01);
    EXPECT_NEAR(Db(Gains(quiet).find("replaygain_track_gain")->second), -18.0 - after.at(quiet).lufs, 0.1);
}

} // namespace
