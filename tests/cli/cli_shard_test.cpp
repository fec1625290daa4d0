// wavorin-cli splitting a library into shards that run anywhere, at once,
// into one output tree; and names taken safely when the file system has no
// rename that refuses to replace. Real processes, real files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "CliLibrary.h"

namespace fs = std::filesystem;

namespace {

// Twenty-four sources on three levels, and two in one folder that want one
// output name (a single run numbers the second).
std::set<std::string> PutShardLibrary(Library& t, int count = 24, const std::string& prefix = "track")
{
    const char* const fixtures[] = {"tiny44k_1s.mp3", "mono22k_0.9s.mp3", "plain32k.wma"};
    const char* const folders[] = {"", "Artist/", "Artist/Album/"};
    std::set<std::string> sources;
    for (int i = 0; i < count; ++i) {
        const std::string fixture = fixtures[i % 3];
        const std::string name = std::string(folders[i % 3]) + prefix + std::to_string(i) +
                                 fixture.substr(fixture.rfind('.'));
        t.Put(fixture, name);
        sources.insert(name);
    }
    if (prefix == "track") {
        t.Put("tiny44k_1s.mp3", "Artist/twice.mp3");
        t.Put("plain32k.wma", "Artist/twice.wma");
        sources.insert("Artist/twice.mp3");
        sources.insert("Artist/twice.wma");
    }
    return sources;
}

class Shards : public Library {
protected:
    // Starts one run whose output goes to files of its own, so several can run at once.
    pid_t SpawnAs(const std::string& tag, const std::vector<std::string>& args,
                  std::vector<std::string> extraEnv = {})
    {
        std::vector<std::string> env = CliEnv(home.path());
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return SpawnCli(WAVORIN_CLI, args, {env, work.file(tag + ".out"), -1, work.file(tag + ".err")});
    }
    CliResult Finish(const std::string& tag, pid_t pid)
    {
        int status = 0;
        CliResult r;
        if (!WaitCli(pid, 120, status))
            return r;
        r.status = ExitStatusOf(status);
        ReadCliOutput(work.file(tag + ".out"), work.file(tag + ".err"), r.out, r.err);
        return r;
    }

    // The sources a dry run of shard k of n would convert, below in/.
    std::set<std::string> Planned(unsigned k, unsigned n)
    {
        const CliResult r = Run({"--dry-run", "--mirror", "-r", "--shard", std::to_string(k) + "/" + std::to_string(n),
                                 "--output", work.file("out"), In("")});
        EXPECT_EQ(r.status, 0) << r.err;
        std::set<std::string> sources;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const size_t arrow = line.find(" -> ");
            if (arrow != std::string::npos)
                sources.insert(fs::relative(line.substr(0, arrow), In("")).string());
        }
        return sources;
    }
};

TEST_F(Shards, ThreeShardsAtOnceIntoOneFolderWriteWhatOneRunWrites)
{
    PutShardLibrary(*this);
    CliResult r = Run({"-q", "--jobs", "1", "--mirror", "-r", "--output", work.file("one"), In("")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::set<std::string> expected = FilesBelow(work.file("one"));
    ASSERT_EQ(expected.size(), 26u);
    ASSERT_TRUE(expected.count("Artist/twice (2).mp3")) << "the single run numbers the second";

    std::vector<pid_t> pids;
    for (int k = 1; k <= 3; ++k)
        pids.push_back(SpawnAs("shard" + std::to_string(k),
                               {"--jobs", "1", "--mirror", "-r", "--shard", std::to_string(k) + "/3", "--output",
                                work.file("shared"), In("")}));
    int converted = 0;
    for (int k = 1; k <= 3; ++k) {
        r = Finish("shard" + std::to_string(k), pids[size_t(k - 1)]);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::regex summary("Summary: (\\d+) converted, 0 failed, 0 skipped\\.");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, summary)) << r.out;
        EXPECT_GT(std::stoi(m[1]), 2) << "shard " << k << " has a fair part";
        converted += std::stoi(m[1]);
    }
    EXPECT_EQ(converted, 26) << "no file converted twice";
    EXPECT_EQ(FilesBelow(work.file("shared")), expected) << "the same names, no numbered copies, nothing left over";
    for (const std::string& o : expected)
        EXPECT_EQ(ReadFileBytes(work.file("shared/" + o)), ReadFileBytes(work.file("one/" + o))) << o;
    EXPECT_EQ(ProbeAudio(work.file("shared/Artist/twice (2).mp3")).codec, "mp3");
}

TEST_F(Shards, AFileStaysInItsShardWhenOthersAreAdded)
{
    const std::set<std::string> first = PutShardLibrary(*this);
    std::vector<std::set<std::string>> before;
    std::set<std::string> all;
    for (unsigned k = 1; k <= 4; ++k) {
        before.push_back(Planned(k, 4));
        for (const std::string& s : before.back())
            EXPECT_TRUE(all.insert(s).second) << s << " is in two shards";
    }
    EXPECT_EQ(all, first) << "the shards together hold every file";

    PutShardLibrary(*this, 30, "new");
    std::set<std::string> allAfter;
    for (unsigned k = 1; k <= 4; ++k) {
        const std::set<std::string> after = Planned(k, 4);
        for (const std::string& s : before[k - 1])
            EXPECT_TRUE(after.count(s)) << s << " left shard " << k;
        allAfter.insert(after.begin(), after.end());
    }
    EXPECT_EQ(allAfter.size(), first.size() + 30);
}

TEST_F(Shards, AShardThatIsNotKOfNIsAUsageError)
{
    Put("tiny44k_1s.mp3", "song.mp3");
    for (const char* bad : {"0/3", "4/3", "1/0", "3", "1/", "/3", "a/b", "-1/3", "1/3x", "2/1000001"}) {
        const CliResult r = Run({"--shard", bad, In("")});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_TRUE(Contains(r.err, std::string("--shard: '") + bad + "' is not K/N")) << r.err;
    }
    const CliResult r = Run({"--shard", "1/1", "--dry-run", In("")});
    EXPECT_EQ(r.status, 0) << r.err;
}

// On a share without a rename that refuses to replace (NFS, CIFS), the
// outputs take their names by a hard link. Two runs of the same files into one
// folder at once then still take every name once: each source's two outputs
// are its name and its name numbered 2, both complete, and nothing is left.
class SharedFolder : public Shards {
protected:
    void SetUp() override
    {
        Shards::SetUp();
        for (int i = 0; i < 8; ++i)
            Put(i % 2 ? "tiny44k_1s.mp3" : "plain32k.wma", "song" + std::to_string(i) + (i % 2 ? ".mp3" : ".wma"));
    }
    // Two runs of the same files into one folder at once, on a file system
    // without RENAME_NOREPLACE; true when both ended well and the other way was taken.
    void RunTwoAtOnce(std::vector<std::string> extra, CliResult& ra, CliResult& rb)
    {
        const std::string refusals = work.file("refused");
        std::string asan = "verify_asan_link_order=0";
        if (const char* options = std::getenv("ASAN_OPTIONS"))
            asan = std::string(options) + ":" + asan;
        const std::vector<std::string> env = {"LD_PRELOAD=" NO_RENAME_NOREPLACE,
                                              "WAVORIN_TEST_REFUSALS=" + refusals, "ASAN_OPTIONS=" + asan};
        std::vector<std::string> args = {"--jobs", "2", "--output", work.file("shared"), In("")};
        args.insert(args.begin(), extra.begin(), extra.end());
        const pid_t a = SpawnAs("a", args, env);
        const pid_t b = SpawnAs("b", args, env);
        ra = Finish("a", a);
        rb = Finish("b", b);
        EXPECT_TRUE(fs::exists(refusals) && fs::file_size(refusals) > 0) << "RENAME_NOREPLACE was refused";
    }
};

TEST_F(SharedFolder, TwoRunsAtOnceWithoutRenameNoReplaceTakeEveryNameOnce)
{
    CliResult ra, rb;
    RunTwoAtOnce({}, ra, rb);
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;

    std::set<std::string> expected;
    for (int i = 0; i < 8; ++i) {
        expected.insert("song" + std::to_string(i) + ".mp3");
        expected.insert("song" + std::to_string(i) + " (2).mp3");
    }
    EXPECT_EQ(FilesBelow(work.file("shared")), expected);
    for (const std::string& o : expected)
        EXPECT_EQ(ProbeAudio(work.file("shared/" + o)).codec, "mp3") << o;
}

// Skipping complete outputs, two runs of the same files at once write each
// output once: a run that finds its name taken meanwhile by the other's
// complete output of the same source drops its own copy as skipped.
TEST_F(SharedFolder, TwoRunsAtOnceSkippingExistingWriteEachOutputOnce)
{
    CliResult ra, rb;
    RunTwoAtOnce({"--skip-existing"}, ra, rb);
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    std::set<std::string> expected;
    for (int i = 0; i < 8; ++i)
        expected.insert("song" + std::to_string(i) + ".mp3");
    EXPECT_EQ(FilesBelow(work.file("shared")), expected) << ra.out << rb.out;
    for (const std::string& o : expected)
        EXPECT_EQ(ProbeAudio(work.file("shared/" + o)).codec, "mp3") << o;
    // Between them they converted or skipped every file twice over.
    int total = 0;
    for (const CliResult* r : {&ra, &rb}) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r->out, m, std::regex("Summary: (\\d+) converted, 0 failed, (\\d+) skipped\\.")))
            << r->out;
        total += std::stoi(m[1]) + std::stoi(m[2]);
    }
    EXPECT_EQ(total, 16);
}

} // namespace
