#pragma once
// The encoder choices offered to the user and how stored indices map to them.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/EncoderChoice.h"

struct AppSettings;
class CodecBox;

constexpr size_t kMp3BitrateCount = 17;
constexpr size_t kMp3FrequencyCount = 10;
constexpr size_t kMp3ChannelCount = 5;
constexpr int kWmaFirstProfile = 12;
constexpr int kWmaLastProfile = 55;
constexpr size_t kWmaPresetCount = kWmaLastProfile - kWmaFirstProfile + 1;

// Output formats as listed in the options dialog: MP3 and WMA first, then
// the outputs added after them; kOutputFormatCodes gives each row's code.
constexpr size_t kOutputFormatCount = 9;
extern const char* const kOutputFormatTexts[kOutputFormatCount];
extern const int kOutputFormatCodes[kOutputFormatCount];
// MP3's rate control (Mp3Mode) and Opus's (OpusMode), as the dialog lists them.
extern const char* const kMp3ModeTexts[4];
extern const char* const kOpusModeTexts[3];

extern const int16_t kMp3Bitrates[kMp3BitrateCount]; // kbit/s
extern const char* const kMp3BitrateTexts[kMp3BitrateCount];
extern const uint32_t kMp3Frequencies[kMp3FrequencyCount]; // Hz; [0] is automatic
extern const char* const kMp3FrequencyTexts[kMp3FrequencyCount];
extern const char* const kMp3ChannelTexts[kMp3ChannelCount];
extern const char* const kMp3ChannelSummaries[kMp3ChannelCount];
// WMA preset list rows; row i is profile number i + 12.
extern const char* const kWmaPresetTexts[kWmaPresetCount];

// "mp3" for 2, "wma" for 3 (no dot); "" for any other code.
const char* OutputExtension(int format);
// The MP3 bitrate of the LameBits setting in kbit/s (the default's when out of the table).
int Mp3BitrateKbps(const AppSettings& settings);
// The encoder choices the settings make, for every output format.
EncoderChoice EncoderChoiceFrom(const AppSettings& settings);
// MP3 summary, e.g. "MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel;".
std::string Mp3SummaryText(const AppSettings& settings);
// The summary of any output format but WMA (whose text comes from its
// profile): "FLAC:  level 5; ...", MP3's as Mp3SummaryText.
std::string OutputSummaryText(const AppSettings& settings);
// The text shown in the status pane and its tooltip: two spaces and the summary.
std::string StatusPaneText(const std::string& summary);
// WMA summary: "WMA:  " and the description of the loaded `profile`; the
// component's errors pass through as CodecBoxError. Selects nothing: each
// conversion task carries its profile.
std::string WmaSummaryText(const CodecBox& writer, int profile);
