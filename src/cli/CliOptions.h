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
    // --shard K/N: only the sources of shard K (1 to N) of N.
    unsigned shardIndex = 0, shardCount = 0;

    // Overrides of the stored settings for this run.
    std::optional<int> format;      // an output format code
    std::optional<int> mp3Mode;     // Mp3Mode
    // As given; their meaning and range depend on the output format.
    std::optional<long long> bitrate, quality, compression;
    std::optional<int> freqIndex;   // Freq
    std::optional<int> channelMode; // LameChannel
    std::optional<int> profile;
    std::optional<std::string> outputDir;
    bool sameAsSource = false;
    bool mirror = false;
    bool skipExisting = false;
    bool keepGoing = false;
    std::optional<bool> verify; // --verify / --no-verify
    std::optional<int> loudnessTags; // LoudnessTags: --replaygain off|track|album
    std::optional<int> normalize;    // the same for --normalize
    bool analyze = false;            // measure loudness only; convert nothing

    // False with a message when a value is out of the output format's range.
    bool ApplyTo(AppSettings& s, std::string& error) const;
};

// Parses argv; on a usage error returns false with a message that names the
// allowed values.
bool ParseCliOptions(int argc, char** argv, CliOptions& out, std::string& error);

const char* CliUsage();
