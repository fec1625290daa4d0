/*
 * Turns the text of a WMA profile file into WmaProfile records. ParseWmaProfiles reads it line by
 * line and skips blank lines and lines starting with "#". It splits each remaining line into four
 * whitespace-separated numbers and a free-text description, checks each number against its range,
 * and rejects a repeated profile number. ReadWmaProfileFile only opens the file and hands the
 * stream over. Every failure is a CodecBoxError whose message names the file and, for a bad line,
 * the line being parsed.
 */
#include "engine/wma/WmaProfiles.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/Numbers.h"
#include "base/Strings.h"

std::vector<WmaProfile> ParseWmaProfiles(std::istream& in, const std::string& name)
{
    std::vector<WmaProfile> loaded;
    std::string line;
    int lineNo = 0;
    // Throws, so the first problem ends the parse. lineNo is captured by reference and counts
    // every line read, comments and blanks included, so the message points at the line as it
    // stands in the file.
    auto bad = [&](const std::string& why) {
        throw CodecBoxError("Profile file " + name + ", line " + std::to_string(lineNo) + ": " + why);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        // number, rate, channels, bitrate, then the description to the end of the line.
        std::istringstream fields(trimmed);
        std::string f[4];
        for (auto& s : f)
            if (!(fields >> s))
                bad("expected a number, a sample rate, a channel count, a bitrate and a description");
        // The rest of the line after the bitrate, with its leading space, which Trim removes: "20
        // 44100 2 128000 High quality" gives the description "High quality".
        std::string description;
        std::getline(fields, description);
        description = Trim(description);
        if (description.empty())
            bad("the description is missing");
        long long v[4];
        static const char* const kNames[4] = {"profile number", "sample rate", "channel count", "bitrate"};
        for (int i = 0; i < 4; ++i)
            if (!ParseWholeNumber(f[i], v[i]))
                bad(std::string("the ") + kNames[i] + " \"" + f[i] + "\" is not a whole number");
        // The numbers are checked in field order, so a line with several faults reports the first
        // one.
        if (v[0] < 12 || v[0] > 55)
            bad("profile number " + f[0] + " is outside 12 to 55");
        if (v[1] < 1 || v[1] > 48000)
            bad("sample rate " + f[1] + " is outside 1 to 48000 Hz");
        if (v[2] < 1 || v[2] > 2)
            bad("channel count " + f[2] + " is neither 1 nor 2");
        if (v[3] < 1 || v[3] > 10000000)
            bad("bitrate " + f[3] + " is out of range");
        // A linear search over what has loaded so far; with numbers limited to 12 to 55 and
        // repeats rejected, at most 44 profiles can load.
        for (const auto& p : loaded)
            if (p.number == v[0])
                bad("profile " + f[0] + " is defined twice");
        loaded.push_back(WmaProfile{int(v[0]), int(v[1]), int(v[2]), int(v[3]), description});
    }
    // bad() means a read error, not end of file. A file with only comments and blank lines gets
    // the "holds no profiles" message instead.
    if (in.bad())
        throw CodecBoxError("Cannot read the profile file " + name);
    if (loaded.empty())
        throw CodecBoxError("Profile file " + name + " holds no profiles");
    return loaded;
}

std::vector<WmaProfile> ReadWmaProfileFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw CodecBoxError("Cannot open the profile file " + path + ": " + std::strerror(errno));
    return ParseWmaProfiles(in, path);
}
