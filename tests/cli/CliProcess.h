#pragma once
// Running wavorin-cli as a user does: a real process with its own home, its
// output going to files, waited for with a limit.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

struct CliSpawn {
    std::vector<std::string> env;
    std::string stdoutPath;   // standard output into this file...
    int stdoutFd = -1;        // ...or onto this descriptor
    std::string stderrPath;
    bool interruptsPending = false; // SIGINT and SIGTERM blocked from the start, so none is lost
};

// The environment of a run whose settings live in `home`; ThreadSanitizer's
// options reach the program under test too.
inline std::vector<std::string> CliEnv(const std::string& home)
{
    std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "LC_ALL=C.UTF-8",
                                    "PATH=/usr/bin:/bin"};
    if (const char* tsan = std::getenv("TSAN_OPTIONS"))
        env.push_back(std::string("TSAN_OPTIONS=") + tsan);
    return env;
}

// Starts `program` with `args`; returns its pid.
inline pid_t SpawnCli(const std::string& program, const std::vector<std::string>& args, const CliSpawn& s)
{
    std::vector<std::string> argStrings = {program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = s.env;
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (s.stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, s.stdoutFd, 1);
    else
        posix_spawn_file_actions_addopen(&fa, 1, s.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, s.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (s.interruptsPending) {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        sigaddset(&blocked, SIGTERM);
        posix_spawnattr_setsigmask(&attr, &blocked);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    }
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// The exit status as a shell gives it (128 + signal for a killed program).
inline int ExitStatusOf(int waitStatus)
{
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// Waits for the program's end; after `seconds` it is killed and the test
// fails (a hang must not hold up the whole run). False then.
inline bool WaitCli(pid_t pid, int seconds, int& waitStatus)
{
    for (int i = 0; i < seconds * 100; ++i) {
        if (waitpid(pid, &waitStatus, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ADD_FAILURE() << "still running after " << seconds << " s";
    return false;
}

// What a run wrote into its two files.
inline void ReadCliOutput(const std::string& stdoutPath, const std::string& stderrPath, std::string& out,
                          std::string& err)
{
    const auto o = ReadFileBytes(stdoutPath);
    const auto e = ReadFileBytes(stderrPath);
    out.assign(o.begin(), o.end());
    err.assign(e.begin(), e.end());
}
