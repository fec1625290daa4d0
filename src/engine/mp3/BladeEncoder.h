#pragma once
// The MP3 encoder behind the operations of the BladeEnc-style interface, on
// libmp3lame linked directly. Keeping those operations lets the encoding stage
// read step by step like its algorithm.

#include <cstdint>
#include <string>

typedef struct lame_global_struct lame_global_flags;

// Result codes of the interface.
enum : unsigned long {
    BE_ERR_SUCCESS = 0,
    BE_ERR_INVALID_FORMAT = 1,
    BE_ERR_INVALID_FORMAT_PARAMETERS = 2,
    BE_ERR_NO_MORE_HANDLES = 3,
    BE_ERR_INVALID_HANDLE = 4,
    BE_ERR_BUFFER_TOO_SMALL = 5,
};

enum : int {
    BE_MP3_MODE_STEREO = 0,
    BE_MP3_MODE_JSTEREO = 1,
    BE_MP3_MODE_DUALCHANNEL = 2,
    BE_MP3_MODE_MONO = 3,
};

// nVbrMethod of an average-bitrate stream; any other method is LAME's
// default VBR at nVBRQuality.
constexpr int32_t kVbrMethodAbr = 4;

// The configuration record's fields in its LAME layout.
struct BeConfig {
    uint32_t dwConfig = 256; // BE_CONFIG_LAME
    uint32_t dwStructVersion = 1;
    uint32_t dwStructSize = 331;
    uint32_t dwSampleRate = 0;
    uint32_t dwReSampleRate = 0;
    int32_t nMode = BE_MP3_MODE_JSTEREO;
    uint32_t dwBitrate = 0;
    uint32_t dwMaxBitrate = 0;
    int32_t nPreset = -1;       // LQP_NOPRESET
    uint32_t dwMpegVersion = 1; // MPEG1
    uint32_t dwPsyModel = 0;
    uint32_t dwEmphasis = 0;
    bool bPrivate = false;
    bool bCRC = false;
    bool bCopyright = false;
    bool bOriginal = false;
    bool bWriteVBRHeader = true;
    bool bEnableVBR = false;
    int32_t nVBRQuality = 0;
    uint32_t dwVbrAbr_bps = 0;
    int32_t nVbrMethod = 0;
    bool bNoRes = true;
    bool bStrictIso = false;
    uint16_t nQuality = 246 * 256 + 9; // quality 9, its complement in the high byte
};

class BladeEncoder {
public:
    BladeEncoder() = default;
    ~BladeEncoder();
    BladeEncoder(const BladeEncoder&) = delete;
    BladeEncoder& operator=(const BladeEncoder&) = delete;

    // samplesPerChunk counts all channels; bufferSize is the output buffer
    // size every call below needs.
    unsigned long beInitStream(const BeConfig& config, unsigned long* samplesPerChunk, unsigned long* bufferSize);
    // Non-interleaved floats on the 16-bit scale; right is null for mono.
    unsigned long beEncodeChunkFloatS16NI(unsigned long samplesPerChannel, const float* left, const float* right,
                                          unsigned char* output, unsigned long* outputBytes);
    unsigned long beDeinitStream(unsigned char* output, unsigned long* outputBytes);
    unsigned long beCloseStream();
    // Writes the information header ("Info" frame with the LAME tag) over the
    // placeholder at the start of the finished file.
    unsigned long beWriteInfoTag(const std::string& path);

    // Mode the stream was opened with (MPEG header's view), for tests and logs.
    int OpenedChannels() const { return m_channels; }

private:
    void Release();

    lame_global_flags* m_gfp = nullptr;
    unsigned long m_bufferSize = 0;
    int m_channels = 0;
    bool m_closed = false;
};

// Encoder mode for an output channel count and the LameChannel setting.
int Mp3EncoderMode(int outputChannels, int lameChannel);
