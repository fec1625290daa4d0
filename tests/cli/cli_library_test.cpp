// wavorin-cli on whole libraries: files side by side, mirrored folders,
// incremental re-runs, keep-going, dry runs and JSON events. Real processes,
// real files.

#include <gtest/gtest.h>

#include <regex>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "CliLibrary.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

extern char** environ;

namespace {

// Thirty sources on three levels, MP3 and WMA, tagged and not.
std::vector<std::string> PutLibrary(Library& t)
{
    const char* const fixtures[] = {"tiny44k_1s.mp3", "mono22k_0.9s.mp3", "lame_id3v23.mp3", "plain32k.wma",
                                    "tagged_zero.wma"};
    const char* const folders[] = {"", "Artist/", "Artist/Album/"};
    std::vector<std::string> outputs;
    for (int i = 0; i < 30; ++i) {
        const std::string fixture = fixtures[i % 5];
        const std::string stem = std::string(folders[i / 10]) + "track" + std::to_string(i);
        t.Put(fixture, stem + fixture.substr(fixture.rfind('.')));
        outputs.push_back(stem + ".mp3");
    }
    return outputs;
}

TEST_F(Library, TwoJobsMirrorTheTreeAsOneJobDoesAndReRunsConvertOnlyWhatChanged)
{
    const std::vector<std::string> outputs = PutLibrary(*this);
    const std::set<std::string> expected(outputs.begin(), outputs.end());

    CliResult r = Run({"-q", "--jobs", "1", "--mirror", "-r", "--output", work.file("one"), work.file("in")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Run({"-q", "--jobs", "2", "--mirror", "-r", "--output", work.file("two"), work.file("in")});
    ASSERT_EQ(r.status, 0) << r.err;

    ASSERT_EQ(FilesBelow(work.file("one")), expected) << "the tree is mirrored";
    ASSERT_EQ(FilesBelow(work.file("two")), expected);
    for (const std::string& o : outputs) {
        EXPECT_EQ(ReadFileBytes(work.file("one/" + o)), ReadFileBytes(work.file("two/" + o))) << o;
        EXPECT_EQ(ProbeAudio(work.file("two/" + o)).codec, "mp3") << o;
    }

    // Nothing changed: nothing converts, and the log says so.
    const std::vector<std::string> again = {"--jobs",          "2",        "--mirror",       "-r",
                                            "--skip-existing", "--output", work.file("two"), work.file("in")};
    r = Run(again);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "Summary: 0 converted, 0 failed, 30 skipped.")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Nothing converted: every output exists and is not older than its source.")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Skipped " + In("Artist/Album/track25.mp3") + ": " +
                                    work.file("two/Artist/Album/track25.mp3") + " exists and is not older."))
        << r.out;
    EXPECT_EQ(FilesBelow(work.file("two")), expected);

    // One source changed: only it converts.
    fs::last_write_time(In("Artist/track13.wma"), fs::file_time_type::clock::now());
    r = Run(again);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "Summary: 1 converted, 0 failed, 29 skipped.")) << r.out;
    std::set<std::string> withNew = expected;
    withNew.insert("Artist/track13 (2).mp3"); // the old output is never written to
    EXPECT_EQ(FilesBelow(work.file("two")), withNew);
    EXPECT_EQ(ReadFileBytes(work.file("two/Artist/track13 (2).mp3")),
              ReadFileBytes(work.file("one/Artist/track13.mp3")));

    // The new output counts as up to date from then on.
    r = Run(again);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "Summary: 0 converted, 0 failed, 30 skipped.")) << r.out;
}

TEST_F(Library, KeepGoingConvertsEveryGoodFileAndNamesTheBrokenOnes)
{
    for (const char* name : {"a", "b", "c"})
        Put("tiny44k_1s.mp3", std::string(name) + ".mp3");
    PutBroken("d.wma");
    Put("tiny44k_1s.mp3", "e.mp3");
    PutBroken("f.wma");
    for (const char* name : {"g", "h"})
        Put("tiny44k_1s.mp3", std::string(name) + ".mp3");

    // In this order: the broken files in the middle.
    std::vector<std::string> sources;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.wma", "e.mp3", "f.wma", "g.mp3", "h.mp3"})
        sources.push_back(In(name));
    std::vector<std::string> args = {"--keep-going", "--jobs", "2", "--output", work.file("out")};
    args.insert(args.end(), sources.begin(), sources.end());
    const CliResult r = Run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(FilesBelow(work.file("out")),
              (std::set<std::string>{"a.mp3", "b.mp3", "c.mp3", "e.mp3", "g.mp3", "h.mp3"}));
    for (const char* name : {"a", "b", "c", "e", "g", "h"}) {
        const ProbeResult p = ProbeAudio(work.file(std::string("out/") + name + ".mp3"), true);
        EXPECT_NEAR(p.duration, 1.0, 0.06) << name;
        EXPECT_EQ(p.errors, "") << name;
    }
    EXPECT_TRUE(Contains(r.err, "Summary: 6 converted, 2 failed, 0 skipped.")) << r.err;
    EXPECT_TRUE(Contains(r.err, "Failed: " + In("d.wma"))) << r.err;
    EXPECT_TRUE(Contains(r.err, "Failed: " + In("f.wma"))) << r.err;
    // The last line does not claim that all is done.
    EXPECT_TRUE(Contains(r.err, "Finished converting, 2 file(s) failed.")) << r.err;
    EXPECT_FALSE(Contains(r.out, "all done")) << r.out;

    // Without it the first broken file ends the batch.
    args = {"-q", "--json", "--jobs", "2", "--output", work.file("stop")};
    args.insert(args.end(), sources.begin(), sources.end());
    const CliResult stop = Run(args);
    EXPECT_EQ(stop.status, 1);
    for (const char* name : {"g.mp3", "h.mp3"})
        EXPECT_FALSE(FileExists(work.file(std::string("stop/") + name))) << name;
    // Two of the three files before it were done when its worker took it; the
    // one converted beside it is stopped with it: complete or absent.
    int done = 0;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
        const std::string out = work.file(std::string("stop/") + name);
        if (!FileExists(out))
            continue;
        ++done;
        EXPECT_NEAR(ProbeAudio(out).duration, 1.0, 0.06) << name;
    }
    EXPECT_GE(done, 2);
    EXPECT_TRUE(TempOutputsIn(work.file("stop")).empty());
    // The end names the file that stopped the batch and gives the counts.
    EXPECT_TRUE(Contains(stop.err, "Stopped at the first failed file: d.wma.")) << stop.err;
    EXPECT_TRUE(std::regex_search(stop.out, std::regex(R"("event":"batch_finished".*"not_started":[1-9].*"stopped":true)")))
        << stop.out;
    EXPECT_TRUE(Contains(stop.err, "Failed: " + In("d.wma"))) << stop.err;
    // e.mp3 may have converted beside d.wma before d.wma failed (a slow
    // machine, or one under a sanitizer).
    EXPECT_TRUE(std::regex_search(stop.err, std::regex(R"(Summary: [234] converted, [12] failed, 0 skipped, (\d stopped, )?\d not started\.)")))
        << stop.err;
}

// A library is read a folder at a time while it converts: a failed file
// early in it stops the batch before most folders were even read, and the
// end still counts every file that was not started and names the first few.
TEST_F(Library, AFailureEarlyInALibraryCountsEveryFileNotStarted)
{
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 10; ++i)
            Put("tiny44k_1s.mp3", "Folder" + std::to_string(f) + "/t" + std::to_string(i) + ".mp3");
    PutBroken("Folder0/t9.wma"); // after the folder's MP3s: the eleventh file
    const CliResult r = Run({"--jobs", "1", "-r", "--mirror", "--output", work.file("out"), In("")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "Stopped at the first failed file: t9.wma.")) << r.err;
    // The file after it may have started beside its reading back.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r.err, m, std::regex(R"(Summary: 10 converted, 1 failed, 0 skipped, (?:1 stopped, )?(\d+) not started\.)")))
        << r.err;
    const int notStarted = std::stoi(m[1]);
    const bool nextStopped = Contains(r.err, "Stopped: " + In("Folder1/t0.mp3"));
    EXPECT_EQ(notStarted, nextStopped ? 49 : 50) << r.err;
    // The ten after the last started, whether or not their folder was read yet.
    for (int i = nextStopped ? 1 : 0, named = 0; named < 10; ++i, ++named)
        EXPECT_TRUE(Contains(r.err, "Not started: " + In("Folder" + std::to_string(1 + i / 10) + "/t" +
                                                         std::to_string(i % 10) + ".mp3")))
            << i << r.err;
    EXPECT_TRUE(Contains(r.err, "... and " + std::to_string(notStarted - 10) + " more not started.")) << r.err;
    EXPECT_EQ(FilesBelow(work.file("out")).size(), 10u);

    // Going on past it, then again skipping what is done: the end names the
    // first ten skipped files and counts the rest.
    CliResult all = Run({"-q", "--keep-going", "--jobs", "2", "-r", "--mirror", "--output", work.file("all"), In("")});
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(FilesBelow(work.file("all")).size(), 60u);
    all = Run({"--keep-going", "--skip-existing", "--jobs", "2", "-r", "--mirror", "--output", work.file("all"), In("")});
    EXPECT_TRUE(Contains(all.err, "Summary: 0 converted, 1 failed, 60 skipped.")) << all.err;
    EXPECT_TRUE(Contains(all.out, "Skipped: " + In("Folder0/t0.mp3"))) << all.out;
    EXPECT_FALSE(Contains(all.out, "Skipped: " + In("Folder5/t9.mp3"))) << all.out;
    EXPECT_TRUE(Contains(all.out, "... and 50 more skipped.")) << all.out;
}

// Two sources that want one output name (a single run numbers the second):
// a re-run that skips complete outputs tells each source's output from the
// other's, in the plan and in the run, whichever of the two was lost.
TEST_F(Library, ReRunsTellTheOutputsOfTwoSourcesWithOneNameApart)
{
    Put("stereo44k_3s.mp3", "dup.mp3");
    Put("stereo44k_3s.wav", "dup.wav"); // as long as the MP3: only the name tells them apart
    const std::vector<std::string> run = {"--skip-existing", "--jobs", "1", "--output", work.file("out"), In("")};
    CliResult r = Run(run);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto first = ReadFileBytes(work.file("out/dup.mp3")), second = ReadFileBytes(work.file("out/dup (2).mp3"));
    ASSERT_NE(first, second);

    for (const char* lost : {"dup (2).mp3", "dup.mp3"}) {
        fs::remove(work.file(std::string("out/") + lost));
        std::vector<std::string> plan = run;
        plan.insert(plan.begin(), "--dry-run");
        r = Run(plan);
        EXPECT_TRUE(Contains(r.out, In("dup.mp3") + " -> " + work.file("out/dup.mp3"))) << lost << r.out;
        EXPECT_TRUE(Contains(r.out, In("dup.wav") + " -> " + work.file("out/dup (2).mp3"))) << lost << r.out;
        EXPECT_EQ(Contains(r.out, "dup.mp3 (exists; skipped)"), std::string(lost) != "dup.mp3") << r.out;

        r = Run(run);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Contains(r.out, "Summary: 1 converted, 0 failed, 1 skipped.")) << lost << r.out;
        EXPECT_EQ(FilesBelow(work.file("out")), (std::set<std::string>{"dup.mp3", "dup (2).mp3"})) << lost;
        EXPECT_EQ(ReadFileBytes(work.file("out/dup.mp3")), first) << lost;
        EXPECT_EQ(ReadFileBytes(work.file("out/dup (2).mp3")), second) << lost;
    }
}

struct StopCase {
    const char* name;
    int signal;
    // When to send it: -1 before the program runs, 0 as the first output
    // appears, n once n outputs are past 100 kB.
    int moment;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopTwoJobs : public Library, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTwoJobs, Exits130AndLeavesOnlyCompleteFiles)
{
    const StopCase& c = GetParam();
    for (int i = 0; i < 4; ++i)
        Put("stereo44k_120s.mp3", "long" + std::to_string(i) + ".mp3");
    const pid_t pid = Spawn({"-q", "--jobs", "2", "--output", work.file("out"), work.file("in")}, c.moment < 0);
    // Outputs are written under hidden names until they are complete.
    const auto grown = [&] {
        int n = 0;
        for (const std::string& temp : TempOutputsIn(work.file("out")))
            n += FileSize(temp) > 100000;
        return n;
    };
    if (c.moment == 0) {
        EXPECT_TRUE(WaitUntil([&] { return !TempOutputsIn(work.file("out")).empty(); }, 30000));
    } else if (c.moment > 0) {
        EXPECT_TRUE(WaitUntil([&] { return grown() >= c.moment; }, 30000));
    }
    kill(pid, c.signal);
    const CliResult r = FinishWithin(pid, 20); // a stray thread would hold the exit
    EXPECT_EQ(r.status, 130) << r.err;

    // Nothing cut short stays, under its name or a hidden one.
    EXPECT_TRUE(TempOutputsIn(work.file("out")).empty());
    const std::set<std::string> files = FilesBelow(work.file("out"));
    EXPECT_EQ(files.count("long2.mp3") + files.count("long3.mp3"), 0u);
    for (const std::string& f : files) {
        const ProbeResult p = ProbeAudio(work.file("out/" + f), true);
        EXPECT_EQ(p.errors, "") << f;
        EXPECT_NEAR(p.duration, 120.0, 0.1) << f << " is complete or absent";
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, StopTwoJobs,
                         ::testing::Values(StopCase{"before_the_start", SIGINT, -1},
                                           StopCase{"as_the_first_output_appears", SIGINT, 0},
                                           StopCase{"one_file_under_way", SIGTERM, 1},
                                           StopCase{"both_files_under_way", SIGINT, 2}),
                         [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

// A library is read a folder at a time beside the conversions: Ctrl-C while
// the reading is ahead in later folders ends the program as promptly, with
// only complete outputs, and a re-run that skips them converts just the rest.
TEST_F(Library, CtrlCWhileTheLibraryIsReadAheadThenAReRunFinishesIt)
{
    for (const char* folder : {"A", "B", "C"})
        for (int i = 0; i < 2; ++i)
            Put("stereo44k_120s.mp3", std::string(folder) + "/long" + std::to_string(i) + ".mp3");
    const std::vector<std::string> args = {"-q", "--jobs", "2", "-r", "--mirror", "--skip-existing",
                                           "--output", work.file("out"), In("")};
    const pid_t pid = Spawn(args);
    ASSERT_TRUE(WaitUntil([&] { return !TempOutputsIn(work.file("out/A")).empty(); }, 30000));
    kill(pid, SIGINT);
    CliResult r = FinishWithin(pid, 20);
    EXPECT_EQ(r.status, 130) << r.err;
    const std::set<std::string> before = FilesBelow(work.file("out"));
    for (const std::string& f : before)
        EXPECT_NEAR(ProbeAudio(work.file("out/" + f), true).duration, 120.0, 0.1) << f << " is complete or absent";
    EXPECT_FALSE(before.count("C/long0.mp3")) << "the last folder never started";

    r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> all;
    for (const char* folder : {"A", "B", "C"})
        for (int i = 0; i < 2; ++i)
            all.insert(std::string(folder) + "/long" + std::to_string(i) + ".mp3");
    EXPECT_EQ(FilesBelow(work.file("out")), all) << "no hidden leftover, no numbered copy";
    for (const std::string& f : all)
        EXPECT_NEAR(ProbeAudio(work.file("out/" + f), true).duration, 120.0, 0.1) << f;
}

TEST_F(Library, DryRunPrintsEveryDestinationAndWritesNothing)
{
    Put("tiny44k_1s.mp3", "a.mp3");
    Put("tiny44k_1s.mp3", "sub/b.mp3");
    Put("plain32k.wma", "sub/deeper/c.wma");
    fs::create_directories(work.file("out/sub"));
    WriteFileBytes(work.file("out/a.mp3"), "taken");
    fs::last_write_time(work.file("out/a.mp3"), fs::file_time_type::clock::now() - 1h);
    // A complete output (its headers give the source's length), newer than its source.
    fs::copy_file(Fixture("tiny44k_1s.mp3"), work.file("out/sub/b.mp3"));
    fs::last_write_time(work.file("out/sub/b.mp3"), fs::file_time_type::clock::now() + 1h);

    CliResult r = Run({"--dry-run", "--mirror", "-r", "--output", work.file("out"), work.file("in")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, In("a.mp3") + " -> " + work.file("out/a (2).mp3") + "\n" + In("sub/b.mp3") + " -> " +
                         work.file("out/sub/b (2).mp3") + "\n" + In("sub/deeper/c.wma") + " -> " +
                         work.file("out/sub/deeper/c.mp3") + "\n");

    r = Run({"--dry-run", "--skip-existing", "--mirror", "-r", "--output", work.file("out"), work.file("in")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, In("a.mp3") + " -> " + work.file("out/a (2).mp3") + "\n")) << "an older output";
    EXPECT_TRUE(Contains(r.out, In("sub/b.mp3") + " -> " + work.file("out/sub/b.mp3") + " (exists; skipped)\n"))
        << r.out;
    EXPECT_EQ(FilesBelow(work.file("out")), (std::set<std::string>{"a.mp3", "sub/b.mp3"})) << "nothing written";
    EXPECT_FALSE(fs::exists(work.file("out/sub/deeper")));
}

TEST_F(Library, StoredChoicesApplyWithoutTheirOptions)
{
    Put("tiny44k_1s.mp3", "sub/a.mp3");
    CliResult r = Run({"--save", "--mirror", "--skip-existing", "--keep-going"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto ini = ReadFileBytes(home.path() + "/.config/Wavorin/Config.ini");
    const std::string text(ini.begin(), ini.end());
    for (const char* line : {"MirrorFolders=1\n", "WhenOutputExists=1\n", "StopOnFailure=0\n"})
        EXPECT_TRUE(Contains(text, line)) << line << text;

    for (int run = 0; run < 2; ++run) {
        r = Run({"-r", "--output", work.file("out"), work.file("in")});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_TRUE(Contains(r.out, "Summary: 0 converted, 0 failed, 1 skipped.")) << r.out;
    EXPECT_EQ(FilesBelow(work.file("out")), std::set<std::string>{"sub/a.mp3"});
}

TEST_F(Library, JsonEventsParseAndTellEveryFilesEnd)
{
    Put("tiny44k_1s.mp3", "a.mp3");
    PutBroken("b.wma");
    Put("stereo44k_3s.mp3", "c.mp3");
    Put("tiny44k_1s.mp3", "d.mp3");
    fs::create_directories(work.file("out"));
    fs::copy_file(Fixture("tiny44k_1s.mp3"), work.file("out/d.mp3")); // complete and newer: up to date
    fs::last_write_time(work.file("out/d.mp3"), fs::file_time_type::clock::now() + 1h);

    const CliResult r = Run(
        {"--json", "--jobs", "2", "--keep-going", "--skip-existing", "--output", work.file("out"), work.file("in")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, "Start a new converting task.")) << "the log goes to standard error";
    const std::string digest = JsonDigest();
    // A folder scan takes the MP3 files first.
    EXPECT_TRUE(Contains(digest, "finished 1 converted a.mp3 1.0s\n"
                                 "finished 2 converted c.mp3 3.0s\n"
                                 "finished 3 skipped d.mp3\n"
                                 "finished 4 failed -\n"
                                 "batch converted=2 failed=1 skipped=1 not_done=0 not_started=0 not_readable=0 stopped=False\n"))
        << digest;
    // At most ten progress events a second.
    const int progress = std::stoi(digest.substr(digest.rfind("progress ") + 9));
    EXPECT_LE(progress, int(r.seconds * 10) + 2) << r.seconds << " s";

    // A dry run's plan as events too.
    const CliResult plan = Run({"--json", "--dry-run", "--output", work.file("plan"), In("a.mp3")});
    ASSERT_EQ(plan.status, 0) << plan.err;
    EXPECT_EQ(JsonDigest(), "planned a.mp3 skip=False\nprogress 0\n");

    // A name that is no UTF-8 still gives valid JSON; UTF-8 names pass as they are.
    Put("tiny44k_1s.mp3", "bad\xff.mp3");
    Put("tiny44k_1s.mp3", "Bj\xc3\xb6rk.mp3");
    const CliResult odd = Run({"--json", "--dry-run", "--output", work.file("plan"), In("bad\xff.mp3"), In("Bj\xc3\xb6rk.mp3")});
    ASSERT_EQ(odd.status, 0) << odd.err;
    EXPECT_EQ(JsonDigest(), "planned bad\xef\xbf\xbd.mp3 skip=False\nplanned Bj\xc3\xb6rk.mp3 skip=False\nprogress 0\n");
}

} // namespace
