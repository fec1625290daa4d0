/*
 * Turns wavorin-cli's arguments into a CliOptions and then applies them to AppSettings in two
 * steps. ParseCliOptions checks only what needs no settings: option names, word choices, whole
 * numbers, --jobs, --shard, --profile and the clash between --output and --same-as-source. It
 * keeps each override in an optional, so options that were not given stay empty. ApplyTo then runs
 * against the loaded settings. It applies --format first so that --bitrate and --quality are
 * checked against the resulting output format, then writes every engaged override.
 */
#include "cli/CliOptions.h"

#include <filesystem>
#include <iterator>

#include "base/Numbers.h"
#include "base/Types.h"
#include "settings/AppSettings.h"
#include "settings/EncoderTables.h"

namespace {

// Joins kMp3Bitrates with commas for the error that lists the offered MP3 bitrates.
std::string BitrateList()
{
    std::string s;
    for (size_t i = 0; i < kMp3BitrateCount; ++i)
        s += (i ? ", " : "") + std::to_string(kMp3Bitrates[i]);
    return s;
}

// Entry 0 of kMp3Frequencies is listed as "auto" rather than as a number, because the frequency
// index 0 means auto, as the parser also treats it.
std::string FrequencyList()
{
    std::string s = "auto";
    for (size_t i = 1; i < kMp3FrequencyCount; ++i)
        s += ", " + std::to_string(kMp3Frequencies[i]);
    return s;
}

// A word's position is the LameChannel value stored, so the order must match that setting's. Index
// 0, auto, is a valid choice, which is why the parser tests whether the optional is set rather
// than its value.
const char* const kChannelWords[kMp3ChannelCount] = {"auto", "mono", "stereo", "joint", "dual"};

struct FormatWord {
    const char* word;
    int code;
};
// Each word maps to the OutputFormat code that ApplyTo stores. "ogg" is a second word for vorbis's
// code and is not named in the usage or error text.
const FormatWord kFormatWords[] = {{"mp3", 2}, {"wma", 3},  {"flac", 4}, {"vorbis", 5}, {"opus", 6},
                                   {"aac", 7}, {"wav", 8},  {"aiff", 9}, {"alac", 10}, {"ogg", 5}};

// Upper bound for N in --shard K/N.
constexpr long long kMaxShards = 1000000;

// A word's position is the Mp3Mode value stored: cbr 0, cbr-hq 1, abr 2, vbr 3.
const char* const kMp3ModeWords[] = {"cbr", "cbr-hq", "abr", "vbr"};

// Whether `n` lies in [low, high]; otherwise the error names the option and the range.
bool InRange(const char* option, long long n, int low, int high, const char* what, std::string& error)
{
    // E.g. an Opus --bitrate 300 fails with "--bitrate: 300 is out of range; Opus takes 6 to 256".
    if (n >= low && n <= high)
        return true;
    error = std::string(option) + ": " + std::to_string(n) + " is out of range; " + what + " " + std::to_string(low) +
            " to " + std::to_string(high);
    return false;
}

} // namespace

const char* CliUsage()
{
    // Literal text: its lists of formats, bitrates, frequencies and words must be kept matching
    // the tables and checks in this file by hand.
    return "Usage: wavorin-cli [options] PATH...\n"
           "Converts MP3, WMA, FLAC, Ogg Vorbis, Opus, M4A, WAV and AIFF files to MP3, WMA, FLAC,\n"
           "Ogg Vorbis, Opus, AAC or ALAC (M4A), WAV or AIFF\n"
           "with Wavorin's settings (~/.config/Wavorin/Config.ini).\n"
           "PATHs are files or folders; folders are scanned for the file types of the settings.\n"
           "\n"
           "Options (they override the stored settings for this run):\n"
           "  --format mp3|wma|flac|opus|vorbis|aac|alac|wav|aiff   output format\n"
           "  --mp3-mode cbr|cbr-hq|abr|vbr   MP3 rate control: constant bitrate (fast), constant\n"
           "                            bitrate at standard quality, average bitrate, or VBR\n"
           "  --bitrate KBPS            MP3 bitrate (CBR, ABR): 8, 16, 24, 32, 40, 48, 56, 64, 80,\n"
           "                            96, 112, 128, 160, 192, 224, 256 or 320; Opus: 6 to 256\n"
           "                            per stereo pair; AAC: 32 to 512\n"
           "  --quality Q               MP3 VBR level 0 (best) to 9; Vorbis quality -1 to 10\n"
           "  --compression N           FLAC compression level 0 (fastest) to 8 (smallest)\n"
           "  --frequency auto|HZ       MP3 sample rate: auto, 8000, 11025, 12000, 16000, 22050,\n"
           "                            24000, 32000, 44100 or 48000\n"
           "  --channels auto|mono|stereo|joint|dual   MP3 channel mode\n"
           "  --profile 12..55          WMA encoding profile\n"
           "  --output DIR              write every output into DIR\n"
           "  --same-as-source          write each output next to its source\n"
           "  -r                        scan folders with their subfolders\n"
           "  --mirror                  keep the folder structure: a file found below a scanned\n"
           "                            folder goes to the same folder below the output folder\n"
           "  --skip-existing           skip a file whose output is complete and not older than\n"
           "                            it (otherwise the new output gets a number; an incomplete\n"
           "                            output of this program is replaced)\n"
           "  --keep-going              go on after a failed file; the failed files are named at\n"
           "                            the end\n"
           "  --verify                  read each output back in full before it counts as\n"
           "                            converted (the default)\n"
           "  --no-verify               do not read the outputs back\n"
           "  --replaygain off|track|album   measure loudness while converting and write\n"
           "                            ReplayGain 2.0 tags (Opus: R128 gains): each file's, or\n"
           "                            each file's and its album's (the files of one folder\n"
           "                            with one album tag)\n"
           "  --normalize off|track|album   scale each file to its own ReplayGain level or to\n"
           "                            its album's before encoding, its true peak kept at\n"
           "                            -1 dBTP at most; gain tags then describe the output\n"
           "  --analyze                 measure and print each file's and album's loudness, true\n"
           "                            peak and gains (TSV, or JSON Lines with --json); convert\n"
           "                            and change nothing\n"
           "  --jobs N                  convert up to N files at once (default: the settings'\n"
           "                            \"Files at once\", else one per core)\n"
           "  --shard K/N               convert only shard K (1 to N) of N: the N shards, run\n"
           "                            anywhere, convert the files of one run between them; a\n"
           "                            file's shard follows from its path below the scanned\n"
           "                            folder (see docs/scale-out.md)\n"
           "  --dry-run                 print source -> destination for every file; write nothing\n"
           "  --json                    write events as JSON Lines on standard output; the log\n"
           "                            goes to standard error\n"
           "  --save                    store the given options as the settings\n"
           "  --list                    print the list columns of every file; convert nothing\n"
           "  -q                        print errors only\n"
           "  --help                    show this help\n"
           "  --version                 show the version\n"
           "\n"
           "Exit status: 0 all converted (or skipped with --skip-existing), 1 a file failed or\n"
           "was unreadable, 2 usage error, 130 interrupted (Ctrl-C; the files being written\n"
           "are stopped and nothing of them is kept).\n";
}

bool ParseCliOptions(int argc, char** argv, CliOptions& o, std::string& error)
{
    // Takes the next argument as this option's value and moves i past it, or fails when the option
    // is the last argument.
    auto value = [&](int& i, const std::string& name, std::string& v) {
        if (i + 1 >= argc) {
            error = name + " needs a value";
            return false;
        }
        v = argv[++i];
        return true;
    };
    bool endOfOptions = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string v;
        // Anything after --, an empty argument, a lone - and every argument not starting with - is
        // a path. A negative number is therefore read as an unknown option.
        if (endOfOptions || a.empty() || a[0] != '-' || a == "-") {
            o.paths.push_back(a);
        } else if (a == "--") {
            endOfOptions = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "-r") {
            o.recursive = true;
        } else if (a == "-q") {
            o.quiet = true;
        } else if (a == "--save") {
            o.save = true;
        } else if (a == "--list") {
            o.list = true;
        } else if (a == "--mirror") {
            o.mirror = true;
        } else if (a == "--skip-existing") {
            o.skipExisting = true;
        } else if (a == "--keep-going") {
            o.keepGoing = true;
        } else if (a == "--verify") {
            o.verify = true;
        } else if (a == "--no-verify") {
            o.verify = false;
        } else if (a == "--analyze") {
            o.analyze = true;
        } else if (a == "--replaygain" || a == "--normalize") {
            if (!value(i, a, v))
                return false;
            // Both options share one word list; the reference picks which optional receives the
            // index, so off, track and album store 0, 1 and 2.
            std::optional<int>& choice = a == "--replaygain" ? o.loudnessTags : o.normalize;
            const char* const words[] = {"off", "track", "album"};
            for (size_t k = 0; k < std::size(words); ++k)
                if (v == words[k])
                    choice = int(k);
            // Tests whether the optional was set, not its value, since off stores 0.
            if (!choice) {
                error = a + ": '" + v + "' is not a choice; use off, track or album";
                return false;
            }
        } else if (a == "--dry-run") {
            o.dryRun = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--jobs") {
            if (!value(i, a, v))
                return false;
            long long n = 0;
            // A value below 1 or above kMaxJobs is a usage error rather than being clamped.
            if (!ParseWholeNumber(v, n) || n < 1 || n > kMaxJobs) {
                error = a + ": '" + v + "' is not a number of files from 1 to 64";
                return false;
            }
            o.jobs = unsigned(n);
        } else if (a == "--shard") {
            if (!value(i, a, v))
                return false;
            // Splits at the first slash, e.g. 3/8 gives k 3 and n 8. It fails on a missing slash,
            // a non-number on either side, N outside 1 to kMaxShards or K outside 1 to N.
            const size_t slash = v.find('/');
            long long k = 0, n = 0;
            if (slash == std::string::npos || !ParseWholeNumber(v.substr(0, slash), k) ||
                !ParseWholeNumber(v.substr(slash + 1), n) || n < 1 || n > kMaxShards || k < 1 || k > n) {
                error = a + ": '" + v + "' is not K/N with N from 1 to " + std::to_string(kMaxShards) +
                        " and K from 1 to N";
                return false;
            }
            o.shardIndex = unsigned(k);
            o.shardCount = unsigned(n);
        } else if (a == "--same-as-source") {
            o.sameAsSource = true;
        } else if (a == "--format") {
            if (!value(i, a, v))
                return false;
            // Scans the whole table with no early exit. Each word occurs once, and vorbis and ogg
            // share a code.
            for (const FormatWord& f : kFormatWords)
                if (v == f.word)
                    o.format = f.code;
            if (!o.format) {
                error = "--format: '" + v + "' is not a format; use mp3, wma, flac, opus, vorbis, aac, alac, wav or aiff";
                return false;
            }
        } else if (a == "--mp3-mode") {
            if (!value(i, a, v))
                return false;
            for (size_t k = 0; k < std::size(kMp3ModeWords); ++k)
                if (v == kMp3ModeWords[k])
                    o.mp3Mode = int(k);
            if (!o.mp3Mode) {
                error = "--mp3-mode: '" + v + "' is not a mode; use cbr, cbr-hq, abr or vbr";
                return false;
            }
        } else if (a == "--bitrate" || a == "--quality" || a == "--compression") {
            if (!value(i, a, v))
                return false;
            long long n = 0;
            // ParseWholeNumber is tried first. If it fails and the text is - followed by more, the
            // rest is parsed and negated inside the condition by the comma expression, so -1
            // yields n = -1 for Vorbis quality. Ranges are checked later by ApplyTo, where the
            // output format is known.
            if (!ParseWholeNumber(v, n) && !(v.size() > 1 && v[0] == '-' && ParseWholeNumber(v.substr(1), n) && (n = -n, true))) {
                error = a + ": '" + v + "' is not a whole number";
                return false;
            }
            (a == "--bitrate" ? o.bitrate : a == "--quality" ? o.quality : o.compression) = n;
        } else if (a == "--frequency") {
            if (!value(i, a, v))
                return false;
            long long hz = 0;
            // auto engages freqIndex with 0, which also makes the loop below skip, because its
            // condition tests the optional.
            if (v == "auto")
                o.freqIndex = 0;
            // Otherwise the text must parse to one of the listed rates; e.g. 44100 stores the
            // index of 44100 in kMp3Frequencies.
            for (size_t k = 1; k < kMp3FrequencyCount && !o.freqIndex; ++k)
                if (ParseWholeNumber(v, hz) && hz == (long long)(kMp3Frequencies[k]))
                    o.freqIndex = int(k);
            if (!o.freqIndex) {
                error = "--frequency: '" + v + "' is not offered; use one of " + FrequencyList();
                return false;
            }
        } else if (a == "--channels") {
            if (!value(i, a, v))
                return false;
            for (size_t k = 0; k < kMp3ChannelCount; ++k)
                if (v == kChannelWords[k])
                    o.channelMode = int(k);
            if (!o.channelMode) {
                error = "--channels: '" + v + "' is not a mode; use auto, mono, stereo, joint or dual";
                return false;
            }
        } else if (a == "--profile") {
            if (!value(i, a, v))
                return false;
            long long p = 0;
            // Only the range kWmaFirstProfile to kWmaLastProfile is checked here; the profile
            // number itself is stored.
            if (!ParseWholeNumber(v, p) || p < kWmaFirstProfile || p > kWmaLastProfile) {
                error = "--profile: '" + v + "' is not a profile; use a number from 12 to 55";
                return false;
            }
            o.profile = int(p);
        } else if (a == "--output") {
            if (!value(i, a, v))
                return false;
            // --output with an empty value is a usage error rather than being read as no folder.
            if (v.empty()) {
                error = "--output needs a folder";
                return false;
            }
            o.outputDir = v;
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    // Checked after the loop, so the two options clash in either order.
    if (o.sameAsSource && o.outputDir) {
        error = "--output and --same-as-source exclude each other";
        return false;
    }
    return true;
}

// Only engaged overrides are written; every other setting keeps its stored value.
bool CliOptions::ApplyTo(AppSettings& s, std::string& error) const
{
    // The format is applied before anything that depends on it, so a --format on this command line
    // decides how --bitrate and --quality are read; without it the stored format decides.
    if (format)
        s.OutputFormat = int16_t(*format);
    if (mp3Mode)
        s.Mp3Mode = int16_t(*mp3Mode);
    const AudioFormat out = AudioFormatFromCode(s.OutputFormat);
    // --bitrate and --quality mean the output format's own setting; for any
    // other format they are MP3's, as they always were.
    if (bitrate) {
        // Opus and AAC take the number in kbps directly. Any other format, MP3 included, needs one
        // of the listed MP3 bitrates and stores that rate's index in kMp3Bitrates as LameBits.
        if (out == AudioFormat::Opus) {
            if (!InRange("--bitrate", *bitrate, 6, 256, "Opus takes", error))
                return false;
            s.OpusBitrate = int16_t(*bitrate);
        } else if (out == AudioFormat::M4a) {
            if (!InRange("--bitrate", *bitrate, 32, 512, "AAC takes", error))
                return false;
            s.AacBitrate = int16_t(*bitrate);
        } else {
            std::optional<int> index;
            for (size_t k = 0; k < kMp3BitrateCount; ++k)
                if (*bitrate == kMp3Bitrates[k])
                    index = int(k);
            // E.g. --bitrate 100 with MP3 output matches no listed rate and fails, naming the
            // offered ones.
            if (!index) {
                error = "--bitrate: '" + std::to_string(*bitrate) + "' is not offered; use one of " + BitrateList();
                return false;
            }
            s.LameBits = int16_t(*index);
        }
    }
    if (quality) {
        // Vorbis quality takes -1 to 10; for any other format the value is stored as the MP3 VBR
        // level, 0 to 9.
        if (out == AudioFormat::Ogg) {
            if (!InRange("--quality", *quality, -1, 10, "Vorbis takes", error))
                return false;
            s.VorbisQuality = int16_t(*quality);
        } else {
            if (!InRange("--quality", *quality, 0, 9, "MP3 VBR takes", error))
                return false;
            s.Mp3VbrLevel = int16_t(*quality);
        }
    }
    if (compression) {
        // The range 0 to 8 is checked whatever the output format, and the value lands only in
        // FlacLevel.
        if (!InRange("--compression", *compression, 0, 8, "FLAC takes", error))
            return false;
        s.FlacLevel = int16_t(*compression);
    }
    if (freqIndex)
        s.Freq = int16_t(*freqIndex);
    if (channelMode)
        s.LameChannel = int16_t(*channelMode);
    if (profile)
        s.Profile = int16_t(*profile);
    // Each of these flags can only set its setting; without the flag the stored value stays.
    if (sameAsSource)
        s.SameAsSrc = 1;
    if (mirror)
        s.MirrorFolders = 1;
    if (skipExisting)
        s.WhenOutputExists = 1;
    // --keep-going clears StopOnFailure, the inverse sense of the option.
    if (keepGoing)
        s.StopOnFailure = 0;
    if (verify)
        s.Verify = *verify ? 1 : 0;
    if (loudnessTags)
        s.LoudnessTags = int16_t(*loudnessTags);
    if (normalize)
        s.Normalize = int16_t(*normalize);
    // jobs 0 means no --jobs was given, so the stored Jobs stays.
    if (jobs)
        s.Jobs = int16_t(jobs);
    if (outputDir) {
        // The folder is made absolute against the working folder, normalized and given one
        // trailing slash; e.g. out/../music run in /home/u gives /home/u/music/.
        std::string dir = std::filesystem::absolute(*outputDir).lexically_normal().string();
        if (dir.empty() || dir.back() != '/')
            dir += '/';
        s.DesDir = dir;
        // An explicit output folder overrides a stored same-as-source choice; the parser already
        // refuses both given together.
        s.SameAsSrc = 0;
    }
    return true;
}
