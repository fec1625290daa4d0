#pragma once
// The user's encoder choices for every output format, as the formats read
// them from a task. The settings fill it; each output format takes its own
// fields and decides its output's rate and channels from them.

enum class Mp3Mode : int { Cbr = 0, CbrHq = 1, Abr = 2, Vbr = 3 };
enum class OpusMode : int { Vbr = 0, Cvbr = 1, Cbr = 2 };

struct EncoderChoice {
    // MP3: bitrate in kbit/s (CBR, or ABR's average), channel mode
    // (LameChannel setting), rate in Hz (0: automatic), mode, VBR level 0-9.
    int mp3Bitrate = 128;
    int mp3ChannelMode = 0;
    int mp3Rate = 0;
    Mp3Mode mp3Mode = Mp3Mode::Cbr;
    int mp3VbrLevel = 2;
    // WMA: the profile's number; negative for the one the writer has
    // selected already.
    int wmaProfile = -1;
    // FLAC: compression level 0-8.
    int flacLevel = 5;
    // Opus: kbit/s per stereo pair and the rate control.
    int opusBitrate = 128;
    OpusMode opusMode = OpusMode::Vbr;
    // Vorbis: quality -1 to 10.
    int vorbisQuality = 5;
    // AAC: kbit/s.
    int aacBitrate = 192;
};
