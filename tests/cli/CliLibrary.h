#pragma once
// A wavorin-cli run over a library of sources in a folder of its own, with
// its own home: what whole-library tests share.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "TestSupport.h"

struct CliResult {
    int status = -1;
    std::string out, err;
    double seconds = 0; // wall time
};

class Library : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(home.file("Music")); }

    // Starts the program with its own home; standard output and error go to files.
    pid_t Spawn(const std::vector<std::string>& args, bool interruptsPending = false)
    {
        m_started = std::chrono::steady_clock::now();
        return SpawnCli(WAVORIN_CLI, args,
                        {CliEnv(home.path()), work.file("stdout"), -1, work.file("stderr"), interruptsPending});
    }

    // The program's end, or a failure (and a kill) after `seconds`.
    CliResult FinishWithin(pid_t pid, int seconds = 120)
    {
        int status = 0;
        if (!WaitCli(pid, seconds, status))
            return {};
        CliResult r;
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
        r.status = ExitStatusOf(status);
        ReadCliOutput(work.file("stdout"), work.file("stderr"), r.out, r.err);
        return r;
    }

    CliResult Run(const std::vector<std::string>& args) { return FinishWithin(Spawn(args)); }

    std::string In(const std::string& name) const { return work.file("in/" + name); }

public:
    void Put(const std::string& fixture, const std::string& as)
    {
        std::filesystem::create_directories(std::filesystem::path(In(as)).parent_path());
        std::filesystem::copy_file(Fixture(fixture), In(as));
    }

protected:
    // A WMA file cut in its audio: it reads as a list row and fails as it converts.
    void PutBroken(const std::string& as)
    {
        const auto bytes = ReadFileBytes(Fixture("stereo44k_3s.wma"));
        std::filesystem::create_directories(std::filesystem::path(In(as)).parent_path());
        WriteFileBytes(In(as), std::string(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));
    }

    // What json_events.py makes of the JSON Lines the last run wrote.
    std::string JsonDigest()
    {
        int status = -1;
        const std::string digest =
            RunCommand("python3 " + ShellQuote(JSON_EVENTS) + " " + ShellQuote(work.file("stdout")), &status);
        EXPECT_EQ(status, 0) << digest;
        return digest;
    }

    TempDir home, work;

private:
    std::chrono::steady_clock::time_point m_started;
};

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
