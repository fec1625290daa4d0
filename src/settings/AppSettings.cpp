#include "settings/AppSettings.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "engine/EngineTypes.h"
#include "engine/Notify.h"
#include "settings/EncoderTables.h"
#include "settings/IniFile.h"

namespace fs = std::filesystem;

namespace {

std::string HomeDir()
{
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

std::string ConfigHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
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

// Cut to at most `max` characters without splitting a UTF-8 sequence.
std::string CutChars(const std::string& s, size_t max)
{
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == max)
                return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

// Values a hand-edited file may hold outside the tables fall back to the default.
void ReplaceOutOfRange(AppSettings& s)
{
    const AppSettings defaults;
    if (s.OutputFormat != kFormatMp3 && s.OutputFormat != kFormatWma)
        s.OutputFormat = defaults.OutputFormat;
    if (s.LameBits < 0 || s.LameBits >= int(kMp3BitrateCount))
        s.LameBits = defaults.LameBits;
    if (s.LameChannel < 0 || s.LameChannel >= int(kMp3ChannelCount))
        s.LameChannel = defaults.LameChannel;
    if (s.Freq < 0 || s.Freq >= int(kMp3FrequencyCount))
        s.Freq = defaults.Freq;
    if (s.Profile < kWmaFirstProfile || s.Profile > kWmaLastProfile)
        s.Profile = defaults.Profile;
    s.Filter &= 6u;
}

} // namespace

std::string DataDirPath() { return ConfigHome() + "/Wavorin"; }

std::string DefaultOutputFolder()
{
    std::string music = UserDir("XDG_MUSIC_DIR");
    if (music.empty())
        music = HomeDir() + "/Music";
    if (IsDirectory(music))
        return WithSlash(music);
    std::string desktop = UserDir("XDG_DESKTOP_DIR");
    if (desktop.empty())
        desktop = HomeDir() + "/Desktop";
    if (IsDirectory(desktop))
        return WithSlash(desktop);
    return WithSlash(HomeDir());
}

bool CreateFolderRecursive(const std::string& path)
{
    if (path.empty() || path.size() >= 4096)
        return false;
    std::string full = path;
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();

    size_t cut = full.size();
    size_t existing = 0; // length of the longest prefix known to exist
    for (;;) {
        const std::string part = full.substr(0, cut);
        if (::mkdir(part.c_str(), 0777) != 0) {
            if (errno == ENOENT) {
                // A parent is missing: try one level up first. If that parent
                // is already known to exist, the file system refuses the name.
                const size_t sep = cut > 0 ? full.rfind('/', cut - 1) : std::string::npos;
                if (sep == std::string::npos || sep == 0 || sep <= existing)
                    return false;
                cut = sep;
                continue;
            }
            if (errno != EEXIST)
                return false;
        }
        existing = cut;
        if (cut == full.size())
            break;
        const size_t next = full.find('/', cut + 1);
        cut = next == std::string::npos ? full.size() : next;
    }
    return IsDirectory(full);
}

SettingsStore::SettingsStore(std::string dataDir) : m_dataDir(std::move(dataDir)) {}

void SettingsStore::StartUp()
{
    settings.DesDir = DefaultOutputFolder();
    if (!IsDirectory(m_dataDir) && !CreateFolderRecursive(m_dataDir))
        ShowMessageBox(StrFormat("Fail to create folder %s !!", m_dataDir.c_str()), MsgIcon::None);
    if (!PathExists(FilePath())) {
        std::ofstream create(FilePath(), std::ios::binary);
        return;
    }
    LoadSettings();
}

bool SettingsStore::LoadSettings()
{
    try {
        const IniFile ini(FilePath());
        AppSettings& s = settings;
        s.OutputFormat = int16_t(ini.GetInt("OUTPUT", "OutputFormat", 2));
        s.SameAsSrc = int32_t(ini.GetInt("OUTPUT", "SameAsSrc", 0));
        s.Filter = uint32_t(ini.GetInt("OUTPUT", "Filter", 6));
        s.LameBits = int16_t(ini.GetInt("MP3", "LameBits", 11));
        s.LameChannel = int16_t(ini.GetInt("MP3", "LameChannel", 0));
        s.Freq = int16_t(ini.GetInt("MP3", "Freq", 0));
        s.Profile = int16_t(ini.GetInt("WMA", "Profile", 47));
        s.DesDir = CutChars(ini.GetString("OUTPUT", "DesDir", DefaultOutputFolder()), kMaxSettingPath);
        s.LastDir = CutChars(ini.GetString("OUTPUT", "LastDir", ""), kMaxSettingPath);
        ReplaceOutOfRange(s);
        return true;
    } catch (...) {
        ShowMessageBox("An Error Occurred while loading settings!", MsgIcon::Error);
        return false;
    }
}

bool SettingsStore::SaveSettings()
{
    bool ok = false;
    try {
        IniFile ini(FilePath());
        const AppSettings& s = settings;
        ini.SetString("OUTPUT", "OutputFormat", std::to_string(s.OutputFormat));
        ini.SetString("OUTPUT", "SameAsSrc", std::to_string(s.SameAsSrc));
        ini.SetString("OUTPUT", "Filter", std::to_string(int32_t(s.Filter)));
        ini.SetString("OUTPUT", "DesDir", s.DesDir);
        ini.SetString("OUTPUT", "LastDir", s.LastDir);
        ini.SetString("MP3", "LameBits", std::to_string(s.LameBits));
        ini.SetString("MP3", "LameChannel", std::to_string(s.LameChannel));
        ini.SetString("MP3", "Freq", std::to_string(s.Freq));
        ini.SetString("WMA", "Profile", std::to_string(s.Profile));
        ok = ini.Save();
    } catch (...) {
        ok = false;
    }
    if (!ok)
        ShowMessageBox("An error occurred while saving settings!", MsgIcon::Error);
    return ok;
}

void SettingsStore::ResetSettings()
{
    std::error_code ec;
    fs::remove(FilePath(), ec);
    LoadSettings();
}
