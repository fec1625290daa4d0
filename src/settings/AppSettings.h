#pragma once
// The user's conversion choices, kept in Config.ini in the data folder.

#include <cstdint>
#include <string>

// Every source type's Filter bit (FilterBit): MP3 2, WMA 4, FLAC 8, OGG 16,
// OPUS 32, M4A 64, WAV 128, AIFF 256.
constexpr uint32_t kFilterAllTypes = 0x1FE;

struct AppSettings {
    // 2 MP3, 3 WMA, 4 FLAC, 5 Ogg Vorbis, 6 Opus, 7 AAC (M4A), 8 WAV, 9 AIFF, 10 ALAC (M4A)
    int16_t OutputFormat = 2;
    int32_t SameAsSrc = 0;    // non-zero: outputs go next to their sources
    // Folder scan types, FilterBit per type. Files written before the types
    // beyond MP3 and WMA keep their meaning; without the key, every type.
    uint32_t Filter = kFilterAllTypes;
    int32_t KeepAllTags = 1;  // non-zero: every tag field and picture goes along
    std::string DesDir;       // output folder, ends in "/"
    std::string LastDir;      // folder tree selection at the last close
    int16_t LameBits = 11;    // index into the MP3 bitrate table
    int16_t LameChannel = 0;  // index into the MP3 channel modes
    int16_t Freq = 0;         // index into the MP3 frequency table; 0 automatic
    int16_t Profile = 47;     // WMA profile number, 12 to 55
    // The outputs beyond MP3's constant bitrate and WMA.
    int16_t Mp3Mode = 0;       // 0 CBR (quality 9, no reservoir), 1 CBR quality 2 with the reservoir, 2 ABR, 3 VBR
    int16_t Mp3VbrLevel = 2;   // VBR V0 (best) to V9
    int16_t FlacLevel = 5;     // FLAC compression level 0 to 8
    int16_t OpusBitrate = 128; // kbit/s per stereo pair, 6 to 256
    int16_t OpusMode = 0;      // 0 VBR, 1 constrained VBR, 2 CBR
    int16_t VorbisQuality = 5; // -1 to 10
    int16_t AacBitrate = 192;  // kbit/s, 32 to 512
    // Loudness measured while converting: 0 off, 1 track gains, 2 track and album gains.
    int16_t LoudnessTags = 0;
    // Samples scaled to the measured loudness: 0 off, 1 to the track gain, 2 to the album gain.
    int16_t Normalize = 0;
    // Converting whole libraries.
    int32_t MirrorFolders = 0;    // non-zero: outputs keep their folders below the scanned folder
    int32_t WhenOutputExists = 0; // 0: the new file gets a number; 1: the source is skipped
    int32_t StopOnFailure = 1;    // non-zero: the first failed file stops the batch
    int32_t Verify = 1;           // non-zero: each output is read back in full before it counts
    int16_t Jobs = 0;             // files converted at once, 1 to kMaxJobs; 0: one per core
};

constexpr int kMaxJobs = 64;

// The files a batch converts at once: `jobs` (the settings' or the console's),
// 0 meaning one per core.
unsigned FilesAtOnce(int jobs);

// Longest text kept for DesDir and LastDir, in characters.
constexpr size_t kMaxSettingPath = 1023;

// $XDG_CONFIG_HOME/Wavorin (default ~/.config/Wavorin), without trailing "/".
std::string DataDirPath();
// The music folder, else the desktop folder, else the home folder; ends in "/".
std::string DefaultOutputFolder();

class Platform;

class SettingsStore {
public:
    // Failures are shown through `platform`.
    explicit SettingsStore(Platform& platform, std::string dataDir = DataDirPath());

    AppSettings settings;

    const std::string& DataDir() const { return m_dataDir; }
    std::string FilePath() const { return m_dataDir + "/Config.ini"; }

    // Start-up: defaults, data folder, then an empty Config.ini on first start
    // or the stored values.
    void StartUp();
    bool LoadSettings();
    bool SaveSettings();
    // Deletes the file and falls back to every default.
    void ResetSettings();

private:
    Platform& m_platform;
    std::string m_dataDir;
};
