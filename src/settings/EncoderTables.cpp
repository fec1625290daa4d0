/*
 * Holds the option tables that the options dialog lists, and turns stored setting indices into
 * encoder choices and one-line summaries. Each table is indexed by the integer a setting stores:
 * LameBits, Freq and LameChannel pick rows of the bitrate, frequency and channel tables, and
 * Mp3Mode and OpusMode pick rows of the mode texts. EncoderChoiceFrom and Mp3BitrateKbps read
 * those indices to build what the encoder gets. Mp3SummaryText and OutputSummaryText build the
 * status text, which StatusPaneText pads, while WMA's summary comes from the codec component's
 * profile description.
 */
#include "settings/EncoderTables.h"

#include <algorithm>

#include "base/Strings.h"
#include "base/Types.h"
#include "engine/Formats.h"
#include "engine/wma/CodecBox.h"
#include "settings/AppSettings.h"

// Rows follow the dialog order, not code order; a new format needs a row here and its code at the
// same index in kOutputFormatCodes.
const char* const kOutputFormatTexts[kOutputFormatCount] = {
    " MP3  (MPEG-1 Audio Layer 3)", " WMA (Windows Media Audio)", " FLAC (Free Lossless Audio Codec)",
    " Opus",                        " Ogg Vorbis",                " AAC  (M4A, Advanced Audio Coding)",
    " ALAC (M4A, Apple Lossless)",  " WAV",                       " AIFF"};
// Maps a dialog row to its code: row 3 (Opus) is code 6 and row 4 (Ogg Vorbis) is code 5, so a row
// index is never the code itself; row 6 (ALAC) gives 10.
const int kOutputFormatCodes[kOutputFormatCount] = {2, 3, 4, 6, 5, 7, 10, 8, 9};

// Indexed by Mp3Mode, in the order of Mp3SummaryText's cases: 0 CBR, 1 CBR standard quality, 2
// ABR, 3 VBR.
const char* const kMp3ModeTexts[4] = {" Constant bitrate (fastest)", " Constant bitrate, standard quality",
                                      " Average bitrate", " Variable bitrate"};
// Indexed by OpusMode, in the same order as the short names OutputSummaryText prints.
const char* const kOpusModeTexts[3] = {" Variable bitrate", " Constrained variable bitrate", " Constant bitrate"};

// Indexed by LameBits; kMp3BitrateTexts must keep the same order, e.g. index 11 is 128 in both.
const int16_t kMp3Bitrates[kMp3BitrateCount] = {8,  16,  24,  32,  40,  48,  56,  64, 80,
                                                96, 112, 128, 160, 192, 224, 256, 320};

const char* const kMp3BitrateTexts[kMp3BitrateCount] = {
    "   8 kbits per second", "  16 kbits per second", "  24 kbits per second", "  32 kbits per second",
    "  40 kbits per second", "  48 kbits per second", "  56 kbits per second", "  64 kbits per second",
    "  80 kbits per second", "  96 kbits per second", " 112 kbits per second", " 128 kbits per second",
    " 160 kbits per second", " 192 kbits per second", " 224 kbits per second", " 256 kbits per second",
    " 320 kbits per second",
};

// Entry 0 holds 0 so that Freq 0 reads as automatic; the rows line up with kMp3FrequencyTexts.
const uint32_t kMp3Frequencies[kMp3FrequencyCount] = {0, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

const char* const kMp3FrequencyTexts[kMp3FrequencyCount] = {
    " Automatic (Fastest & Optimal Way, Recommended)",
    "   8000 Hertz",
    " 11025 Hertz",
    " 12000 Hertz",
    " 16000 Hertz",
    " 22050 Hertz",
    " 24000 Hertz",
    " 32000 Hertz",
    " 44100 Hertz",
    " 48000 Hertz",
};

const char* const kMp3ChannelTexts[kMp3ChannelCount] = {
    " Automatic (Fastest & Optimal Way, Recommended)", " Mono", " Stereo", " Joint Stereo", " Dual Channel",
};

const char* const kMp3ChannelSummaries[kMp3ChannelCount] = {
    " Automatic Channel;", " Mono;", " Stereo;", " Joint Stereo;", " Dual Channel;",
};

// 44 rows, for profiles 12 through 55.
const char* const kWmaPresetTexts[kWmaPresetCount] = {
    " WMA 9.2    0kbps;  8000 Hz;   Mono; CBR;",           " WMA 9.2    5kbps;  8000 Hz;   Mono; CBR;",
    " WMA 9.2    6kbps;  8000 Hz;   Mono; CBR;",           " WMA 9.2    8kbps;  8000 Hz;   Mono; CBR;",
    " WMA 9.2    8kbps; 11025 Hz;   Mono; CBR;",           " WMA 9.2   10kbps; 11025 Hz;   Mono; CBR;",
    " WMA 9.2   10kbps; 16000 Hz;   Mono; CBR;",           " WMA 9.2   12kbps; 16000 Hz;   Mono; CBR;",
    " WMA 9.2   12kbps;  8000 Hz; Stereo; CBR;",           " WMA 9.2   16kbps; 16000 Hz;   Mono; CBR;",
    " WMA 9.2   16kbps; 22050 Hz;   Mono; CBR;",           " WMA 9.2   16kbps; 16000 Hz; Stereo; CBR;",
    " WMA 9.2   20kbps; 22050 Hz;   Mono; CBR;",           " WMA 9.2   20kbps; 32000 Hz;   Mono; CBR;",
    " WMA 9.2   20kbps; 44100 Hz;   Mono; CBR;",           " WMA 9.2   20kbps; 16000 Hz; Stereo; CBR;",
    " WMA 9.2   20kbps; 22050 Hz; Stereo; CBR;",           " WMA 9.2   22kbps; 22050 Hz; Stereo; CBR;",
    " WMA 9.2   24kbps; 32000 Hz; Stereo; CBR;",           " WMA 9.2   32kbps; 44100 Hz;   Mono; CBR;",
    " WMA 9.2   32kbps; 22050 Hz; Stereo; CBR;",           " WMA 9.2   32kbps; 32000 Hz; Stereo; CBR;",
    " WMA 9.2   32kbps; 44100 Hz; Stereo; CBR;",           " WMA 9.2   40kbps; 32000 Hz; Stereo; CBR;",
    " WMA 9.2   48kbps; 44100 Hz;   Mono; CBR;",           " WMA 9.2   48kbps; 32000 Hz; Stereo; CBR;",
    " WMA 9.2   48kbps; 44100 Hz; Stereo; CBR;",           " WMA 9.2   63kbps; 48000 Hz; Stereo; Low Delay CBR;",
    " WMA 9.2   64kbps; 44100 Hz; Stereo; CBR;",           " WMA 9.2   64kbps; 48000 Hz; Stereo; CBR;",
    " WMA 9.2   80kbps; 44100 Hz; Stereo; CBR;",           " WMA 9.2   95kbps; 48000 Hz; Stereo; Low Delay CBR;",
    " WMA 9.2   96kbps; 44100 Hz; Stereo; CBR;",           " WMA 9.2   96kbps; 48000 Hz; Stereo; CBR;",
    " WMA 9.2  127kbps; 48000 Hz; Stereo; Low Delay CBR;", " WMA 9.2  128kbps; 44100 Hz; Stereo; CBR;",
    " WMA 9.2  128kbps; 48000 Hz; Stereo; CBR;",           " WMA 9.2  160kbps; 44100 Hz; Stereo; CBR;",
    " WMA 9.2  160kbps; 48000 Hz; Stereo; CBR;",           " WMA 9.2  191kbps; 48000 Hz; Stereo; Low Delay CBR;",
    " WMA 9.2  192kbps; 44100 Hz; Stereo; CBR;",           " WMA 9.2  192kbps; 48000 Hz; Stereo; CBR;",
    " WMA 9.2  256kbps; 44100 Hz; Stereo; CBR;",           " WMA 9.2  320kbps; 44100 Hz; Stereo; CBR;",
};

const char* OutputExtension(int format)
{
    // An unknown code finds no format and gives the empty extension.
    const OutputFormat* f = FindOutputFormat(AudioFormatFromCode(format));
    return f ? f->Extension() : "";
}

int Mp3BitrateKbps(const AppSettings& s)
{
    // An index outside 0..16 takes the default-constructed settings' LameBits instead. For
    // example, LameBits 11 gives 128, and LameBits 40 gives the default's rate.
    const int index = (s.LameBits >= 0 && size_t(s.LameBits) < kMp3BitrateCount) ? s.LameBits : AppSettings().LameBits;
    return kMp3Bitrates[index];
}

EncoderChoice EncoderChoiceFrom(const AppSettings& s)
{
    EncoderChoice c;
    c.mp3Bitrate = Mp3BitrateKbps(s);
    c.mp3ChannelMode = s.LameChannel;
    // Index 0 and any out-of-range index give 0, the automatic rate; Freq 8 gives 44100.
    c.mp3Rate = s.Freq > 0 && size_t(s.Freq) < kMp3FrequencyCount ? int(kMp3Frequencies[s.Freq]) : 0;
    c.mp3Mode = Mp3Mode(s.Mp3Mode);
    c.mp3VbrLevel = s.Mp3VbrLevel;
    c.wmaProfile = s.Profile;
    c.flacLevel = s.FlacLevel;
    c.opusBitrate = s.OpusBitrate;
    c.opusMode = OpusMode(s.OpusMode);
    c.vorbisQuality = s.VorbisQuality;
    c.aacBitrate = s.AacBitrate;
    return c;
}

std::string Mp3SummaryText(const AppSettings& s)
{
    // Stored indices are kept in range on load; guard anyway, a table read
    // out of bounds would show garbage.
    const int bits = (s.LameBits >= 0 && size_t(s.LameBits) < kMp3BitrateCount) ? kMp3Bitrates[s.LameBits] : 0;
    std::string text = "MP3:  ";
    // Mode 3 prints the VBR level and ignores the bitrate, and any value outside 1..3 prints plain
    // CBR. An out-of-range LameBits shows as 0 kbps here. Example: LameBits 11, Mp3Mode 0, Freq 0
    // and LameChannel 0 give "MP3:  CBR 128 kbps; Automatic Frequency; Automatic Channel;".
    switch (s.Mp3Mode) {
    case 1:
        text += StrFormat("CBR %3d kbps, standard quality;", bits);
        break;
    case 2:
        text += StrFormat("ABR %3d kbps;", bits);
        break;
    case 3:
        text += StrFormat("VBR V%d;", int(s.Mp3VbrLevel));
        break;
    default:
        text += StrFormat("CBR %3d kbps;", bits);
        break;
    }
    if (s.Freq > 0 && size_t(s.Freq) < kMp3FrequencyCount)
        text += StrFormat(" %5d Hz;", int(kMp3Frequencies[s.Freq]));
    else
        text += " Automatic Frequency;";
    // An out-of-range channel adds nothing, so the text ends after the frequency.
    if (s.LameChannel >= 0 && size_t(s.LameChannel) < kMp3ChannelCount)
        text += kMp3ChannelSummaries[s.LameChannel];
    return text;
}

std::string OutputSummaryText(const AppSettings& s)
{
    // Indexed by the clamped OpusMode, so a stored value below 0 shows as VBR and one above 2 as
    // CBR.
    static const char* const kOpusModes[] = {"VBR", "constrained VBR", "CBR"};
    // Any format without a case here gives the empty string; WMA's summary is built by
    // WmaSummaryText instead.
    switch (AudioFormatFromCode(s.OutputFormat)) {
    case AudioFormat::Mp3:
        return Mp3SummaryText(s);
    case AudioFormat::Flac:
        return StrFormat("FLAC:  level %d; the source's bit depth and rate;", int(s.FlacLevel));
    case AudioFormat::Ogg:
        return StrFormat("Ogg Vorbis:  quality %d;", int(s.VorbisQuality));
    case AudioFormat::Opus:
        return StrFormat("Opus:  %s %d kbps; 48000 Hz;", kOpusModes[std::clamp<int>(s.OpusMode, 0, 2)],
                         int(s.OpusBitrate));
    case AudioFormat::M4a:
        return StrFormat("AAC (M4A):  %d kbps;", int(s.AacBitrate));
    case AudioFormat::Alac:
        return "ALAC (M4A):  the source's bit depth and rate;";
    case AudioFormat::Wav:
        return "WAV:  PCM at the source's bit depth and rate;";
    case AudioFormat::Aiff:
        return "AIFF:  PCM at the source's bit depth and rate;";
    default:
        return "";
    }
}

std::string StatusPaneText(const std::string& summary) { return "  " + summary; }

std::string WmaSummaryText(const CodecBox& writer, int profile)
{
    // The description is asked for on each call, so the text follows whatever profile number the
    // caller passes.
    return "WMA:  " + writer.ProfileDescription(profile);
}
