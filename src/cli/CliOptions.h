#pragma once
// Command line of wavorin-cli.

#include <optional>
#include <string>
#include <vector>

struct AppSettings;

struct CliOptions {
    std::vector<std::string> paths;
    bool recursive = false;
    bool save = false;
    bool list = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool dryRun = false;
    bool json = false;
    unsigned jobs = 0; // files converted at once; 0: one per core

    // Overrides of the stored settings for this run.
    std::optional<int> format;      // 2 or 3
    std::optional<int> bitsIndex;   // LameBits
    std::optional<int> freqIndex;   // Freq
    std::optional<int> channelMode; // LameChannel
    std::optional<int> profile;
    std::optional<std::string> outputDir;
    bool sameAsSource = false;
    bool mirror = false;
    bool skipExisting = false;
    bool keepGoing = false;
    std::optional<bool> verify; // --verify / --no-verify

    void ApplyTo(AppSettings& s) const;
};

// Parses argv; on a usage error returns false with a message that names the
// allowed values.
bool ParseCliOptions(int argc, char** argv, CliOptions& out, std::string& error);

const char* CliUsage();
