/*
 * Finds the per-user folders and reads and writes the conversion settings as an INI file. One
 * table lists every key with its section and either an integer getter and setter or a text member
 * pointer, so load and save walk the same list. Loading fills missing keys from a default record,
 * cuts the folder texts to kMaxSettingPath, then ReplaceOutOfRange resets values outside their
 * tables or ranges. StartUp removes a leftover temporary file, sets the default output folder,
 * makes the data folder, and on first start creates an empty file instead of loading. Failures are
 * reported through the Platform.
 */
#include "settings/AppSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/Files.h"
#include "base/Platform.h"
#include "base/Strings.h"
#include "base/Types.h"
#include "engine/Formats.h"
#include "settings/EncoderTables.h"
#include "settings/IniFile.h"

namespace fs = std::filesystem;

namespace {

std::string HomeDir()
{
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives "/", so paths built on it stay absolute.
    return home && *home ? home : "/";
}

std::string ConfigHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of the folder under home.
    if (xdg && *xdg == '/')
        return xdg;
    return HomeDir() + "/.config";
}

// A folder named in user-dirs.dirs (XDG_MUSIC_DIR="$HOME/Music"), or "".
std::string UserDir(const char* name)
{
    std::ifstream in(ConfigHome() + "/user-dirs.dirs");
    const std::string prefix = std::string(name) + "=";
    std::string line;
    // Only the first line starting exactly with the name and "=" counts; a missing file gives "".
    // Example: XDG_MUSIC_DIR="$HOME/Music" with HOME /home/user gives /home/user/Music.
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string v = line.substr(prefix.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        if (v.compare(0, 5, "$HOME") == 0)
            v = HomeDir() + v.substr(5);
        if (v.empty() || v.front() != '/')
            return "";
        // "$HOME/" alone means the folder is disabled.
        if (fs::path(v).lexically_normal() == fs::path(HomeDir()).lexically_normal())
            return "";
        return v;
    }
    return "";
}

std::string WithSlash(std::string p)
{
    if (p.empty() || p.back() != '/')
        p += '/';
    return p;
}

// Values a hand-edited file may hold outside the tables fall back to the default.
void ReplaceOutOfRange(AppSettings& s)
{
    // A default-constructed record: DesDir is empty here, but only the checked numeric fields are
    // read from it.
    const AppSettings defaults;
    if (!FindOutputFormat(AudioFormatFromCode(s.OutputFormat)))
        s.OutputFormat = defaults.OutputFormat;
    if (s.LameBits < 0 || s.LameBits >= int(kMp3BitrateCount))
        s.LameBits = defaults.LameBits;
    if (s.LameChannel < 0 || s.LameChannel >= int(kMp3ChannelCount))
        s.LameChannel = defaults.LameChannel;
    if (s.WhenOutputExists != 0 && s.WhenOutputExists != 1)
        s.WhenOutputExists = defaults.WhenOutputExists;
    if (s.Freq < 0 || s.Freq >= int(kMp3FrequencyCount))
        s.Freq = defaults.Freq;
    if (s.Profile < kWmaFirstProfile || s.Profile > kWmaLastProfile)
        s.Profile = defaults.Profile;
    // Clears unknown bits: 0x3 becomes 0x2.
    s.Filter &= kFilterAllTypes;
    struct Range {
        int16_t AppSettings::*value;
        int low, high;
    };
    // Bounds are inclusive, and every listed field is int16_t as the member pointer needs; a
    // VorbisQuality of 11 becomes 5.
    for (const Range r : {Range{&AppSettings::Mp3Mode, 0, 3}, Range{&AppSettings::Mp3VbrLevel, 0, 9},
                          Range{&AppSettings::FlacLevel, 0, 8}, Range{&AppSettings::OpusBitrate, 6, 256},
                          Range{&AppSettings::OpusMode, 0, 2}, Range{&AppSettings::VorbisQuality, -1, 10},
                          Range{&AppSettings::AacBitrate, 32, 512}, Range{&AppSettings::LoudnessTags, 0, 2},
                          Range{&AppSettings::Normalize, 0, 2}, Range{&AppSettings::Jobs, 0, kMaxJobs}})
        if (s.*r.value < r.low || s.*r.value > r.high)
            s.*r.value = defaults.*r.value;
}

// Every stored key, in the order a new file lists them. The defaults are the
// record's own (and the default output folder for DesDir).
struct SettingKey {
    // A non-null text member selects the text path; get and set are used only for the others.
    const char* section;
    const char* key;
    long long (*get)(const AppSettings&); // integer keys
    void (*set)(AppSettings&, long long);
    std::string AppSettings::*text; // text keys
};

// Setters narrow the stored long long: 70000 for AacBitrate becomes 4464, which the range check
// resets to 192. Filter is written signed, so a stored -1 reads back as 0xFFFFFFFF before masking
// leaves 0x1FE.
const SettingKey kSettingKeys[] = {
    {"OUTPUT", "OutputFormat", [](const AppSettings& s) -> long long { return s.OutputFormat; },
     [](AppSettings& s, long long v) { s.OutputFormat = int16_t(v); }, nullptr},
    {"OUTPUT", "SameAsSrc", [](const AppSettings& s) -> long long { return s.SameAsSrc; },
     [](AppSettings& s, long long v) { s.SameAsSrc = int32_t(v); }, nullptr},
    {"OUTPUT", "Filter", [](const AppSettings& s) -> long long { return int32_t(s.Filter); },
     [](AppSettings& s, long long v) { s.Filter = uint32_t(v); }, nullptr},
    {"OUTPUT", "DesDir", nullptr, nullptr, &AppSettings::DesDir},
    {"OUTPUT", "KeepAllTags", [](const AppSettings& s) -> long long { return s.KeepAllTags; },
     [](AppSettings& s, long long v) { s.KeepAllTags = int32_t(v); }, nullptr},
    {"OUTPUT", "LastDir", nullptr, nullptr, &AppSettings::LastDir},
    {"MP3", "LameBits", [](const AppSettings& s) -> long long { return s.LameBits; },
     [](AppSettings& s, long long v) { s.LameBits = int16_t(v); }, nullptr},
    {"MP3", "LameChannel", [](const AppSettings& s) -> long long { return s.LameChannel; },
     [](AppSettings& s, long long v) { s.LameChannel = int16_t(v); }, nullptr},
    {"MP3", "Freq", [](const AppSettings& s) -> long long { return s.Freq; },
     [](AppSettings& s, long long v) { s.Freq = int16_t(v); }, nullptr},
    {"WMA", "Profile", [](const AppSettings& s) -> long long { return s.Profile; },
     [](AppSettings& s, long long v) { s.Profile = int16_t(v); }, nullptr},
    {"MP3", "Mode", [](const AppSettings& s) -> long long { return s.Mp3Mode; },
     [](AppSettings& s, long long v) { s.Mp3Mode = int16_t(v); }, nullptr},
    {"MP3", "VbrLevel", [](const AppSettings& s) -> long long { return s.Mp3VbrLevel; },
     [](AppSettings& s, long long v) { s.Mp3VbrLevel = int16_t(v); }, nullptr},
    {"FLAC", "Level", [](const AppSettings& s) -> long long { return s.FlacLevel; },
     [](AppSettings& s, long long v) { s.FlacLevel = int16_t(v); }, nullptr},
    {"OPUS", "Bitrate", [](const AppSettings& s) -> long long { return s.OpusBitrate; },
     [](AppSettings& s, long long v) { s.OpusBitrate = int16_t(v); }, nullptr},
    {"OPUS", "Mode", [](const AppSettings& s) -> long long { return s.OpusMode; },
     [](AppSettings& s, long long v) { s.OpusMode = int16_t(v); }, nullptr},
    {"VORBIS", "Quality", [](const AppSettings& s) -> long long { return s.VorbisQuality; },
     [](AppSettings& s, long long v) { s.VorbisQuality = int16_t(v); }, nullptr},
    {"AAC", "Bitrate", [](const AppSettings& s) -> long long { return s.AacBitrate; },
     [](AppSettings& s, long long v) { s.AacBitrate = int16_t(v); }, nullptr},
    {"LOUDNESS", "Tags", [](const AppSettings& s) -> long long { return s.LoudnessTags; },
     [](AppSettings& s, long long v) { s.LoudnessTags = int16_t(v); }, nullptr},
    {"LOUDNESS", "Normalize", [](const AppSettings& s) -> long long { return s.Normalize; },
     [](AppSettings& s, long long v) { s.Normalize = int16_t(v); }, nullptr},
    {"BATCH", "MirrorFolders", [](const AppSettings& s) -> long long { return s.MirrorFolders; },
     [](AppSettings& s, long long v) { s.MirrorFolders = int32_t(v); }, nullptr},
    {"BATCH", "WhenOutputExists", [](const AppSettings& s) -> long long { return s.WhenOutputExists; },
     [](AppSettings& s, long long v) { s.WhenOutputExists = int32_t(v); }, nullptr},
    {"BATCH", "StopOnFailure", [](const AppSettings& s) -> long long { return s.StopOnFailure; },
     [](AppSettings& s, long long v) { s.StopOnFailure = int32_t(v); }, nullptr},
    {"BATCH", "Verify", [](const AppSettings& s) -> long long { return s.Verify; },
     [](AppSettings& s, long long v) { s.Verify = int32_t(v); }, nullptr},
    {"BATCH", "Jobs", [](const AppSettings& s) -> long long { return s.Jobs; },
     [](AppSettings& s, long long v) { s.Jobs = int16_t(v); }, nullptr},
};

} // namespace

std::string DataDirPath() { return ConfigHome() + "/Wavorin"; }

// Examples: jobs 100 gives 64; jobs 0 or negative on 8 cores gives 8; a reported core count of 0
// still gives 1.
unsigned FilesAtOnce(int jobs)
{
    if (jobs > 0)
        return unsigned(std::min(jobs, kMaxJobs));
    return std::max(1u, std::min(unsigned(kMaxJobs), std::thread::hardware_concurrency()));
}

std::string DefaultOutputFolder()
{
    // The music folder, made by the first batch that writes there when it is
    // missing: outputs never land loose in the home folder or on the desktop.
    std::string music = UserDir("XDG_MUSIC_DIR");
    // WithSlash on both sides makes "/home/user" and "/home/user/" equal, so a music folder that
    // is home itself becomes HOME/Music.
    if (music.empty() || WithSlash(music) == WithSlash(HomeDir()))
        music = HomeDir() + "/Music";
    return WithSlash(music);
}

// The store keeps a reference, so the Platform must outlive it.
SettingsStore::SettingsStore(Platform& platform, std::string dataDir)
    : m_platform(platform), m_dataDir(std::move(dataDir))
{
}

void SettingsStore::StartUp()
{
    // What a save killed midway left behind.
    ::unlink(IniFile::TempPathFor(FilePath()).c_str());
    // Set before loading, so a first start, which returns before LoadSettings, still has an output
    // folder.
    settings.DesDir = DefaultOutputFolder();
    // A folder that cannot be made is only reported; start-up goes on.
    if (!IsDirectory(m_dataDir) && !CreateFolderRecursive(m_dataDir))
        m_platform.Message(StrFormat("Fail to create folder %s !!", m_dataDir.c_str()), MsgIcon::None);
    if (!PathExists(FilePath())) {
        // The in-memory defaults stand for this session; the next start finds the file and loads
        // it.
        std::ofstream create(FilePath(), std::ios::binary);
        return;
    }
    LoadSettings();
}

bool SettingsStore::LoadSettings()
{
    try {
        const IniFile ini(FilePath());
        // An unreadable file throws before any field is touched, so settings keep their previous
        // values and false is returned.
        if (ini.Unreadable())
            throw std::runtime_error("unreadable");
        AppSettings defaults;
        defaults.DesDir = DefaultOutputFolder();
        AppSettings& s = settings;
        for (const SettingKey& k : kSettingKeys) {
            if (k.text)
                s.*k.text = CutChars(ini.GetString(k.section, k.key, defaults.*k.text), kMaxSettingPath);
            else
                k.set(s, ini.GetInt(k.section, k.key, k.get(defaults)));
        }
        ReplaceOutOfRange(s);
        return true;
    } catch (...) {
        m_platform.Message("An Error Occurred while loading settings!", MsgIcon::Error);
        return false;
    }
}

bool SettingsStore::SaveSettings()
{
    bool ok = false;
    try {
        IniFile ini(FilePath());
        // A folder name with a line break cannot be stored: the key keeps
        // its stored value rather than breaking the file into new lines.
        for (const SettingKey& k : kSettingKeys)
            ini.SetString(k.section, k.key, k.text ? settings.*k.text : std::to_string(k.get(settings)));
        ok = ini.Save();
    } catch (...) {
        ok = false;
    }
    // A false Save and an exception end alike: one message, false returned.
    if (!ok)
        m_platform.Message("An error occurred while saving settings!", MsgIcon::Error);
    return ok;
}

void SettingsStore::ResetSettings()
{
    std::error_code ec;
    // The error_code overload never throws, so a missing file is no error; the reload then sets
    // the values.
    fs::remove(FilePath(), ec);
    LoadSettings();
}
