/*
 * Runs libmp3lame behind BladeEnc-style calls that return BE_ERR codes. beInitStream builds a LAME
 * context from a BeConfig and reports the chunk and buffer sizes. Each chunk then goes through
 * beEncodeChunkFloatS16NI, and beDeinitStream flushes what is left. beCloseStream only sets
 * m_closed, which refuses further encoding and flushing while keeping m_gfp alive. That lets
 * beWriteInfoTag read the LAME tag frame afterwards, patch it into the file, and only then release
 * the context. The destructor also releases the context, so an encoder abandoned mid-stream still
 * frees it.
 */
#include "engine/mp3/BladeEncoder.h"

#include <cstdio>
#include <lame/lame.h>
#include <mutex>
#include <vector>

BladeEncoder::~BladeEncoder() { Release(); }

void BladeEncoder::Release()
{
    if (m_gfp)
        lame_close(m_gfp);
    m_gfp = nullptr;
}

unsigned long BladeEncoder::beInitStream(const BeConfig& cfg, unsigned long* samplesPerChunk, unsigned long* bufferSize)
{
    // Re-initialising the same object frees any earlier context first, and clears the closed flag
    // for the new stream.
    Release();
    m_closed = false;
    m_gfp = lame_init();
    if (!m_gfp)
        return BE_ERR_NO_MORE_HANDLES;

    // Any nMode outside the three listed values, joint stereo included, encodes as joint stereo.
    // Only mono gives one input channel.
    MPEG_mode mode = JOINT_STEREO;
    switch (cfg.nMode) {
    case BE_MP3_MODE_STEREO:
        mode = STEREO;
        break;
    case BE_MP3_MODE_DUALCHANNEL:
        mode = DUAL_CHANNEL;
        break;
    case BE_MP3_MODE_MONO:
        mode = MONO;
        break;
    default:
        mode = JOINT_STEREO;
        break;
    }
    m_channels = mode == MONO ? 1 : 2;

    lame_set_num_channels(m_gfp, m_channels);
    lame_set_in_samplerate(m_gfp, int(cfg.dwSampleRate));
    // Encode at the given rate; LAME picks MPEG-1 wherever the rate allows it.
    lame_set_out_samplerate(m_gfp, int(cfg.dwReSampleRate ? cfg.dwReSampleRate : cfg.dwSampleRate));
    lame_set_mode(m_gfp, mode);
    // There are three rate schemes: constant bitrate at dwBitrate, average bitrate when nVbrMethod
    // is kVbrMethodAbr, and LAME's default VBR at nVBRQuality for every other method.
    if (!cfg.bEnableVBR) {
        lame_set_VBR(m_gfp, vbr_off);
        lame_set_brate(m_gfp, int(cfg.dwBitrate));
    } else if (cfg.nVbrMethod == kVbrMethodAbr) {
        lame_set_VBR(m_gfp, vbr_abr);
        // The config holds bits per second and LAME takes kbps, so 192000 becomes 192.
        lame_set_VBR_mean_bitrate_kbps(m_gfp, int(cfg.dwVbrAbr_bps / 1000));
    } else {
        lame_set_VBR(m_gfp, vbr_default);
        lame_set_VBR_quality(m_gfp, float(cfg.nVBRQuality));
    }
    // Only the low byte carries the quality: the default 246 × 256 + 9 masks to 9.
    lame_set_quality(m_gfp, cfg.nQuality & 0xFF);
    lame_set_disable_reservoir(m_gfp, cfg.bNoRes ? 1 : 0);
    lame_set_error_protection(m_gfp, cfg.bCRC ? 1 : 0);
    lame_set_copyright(m_gfp, cfg.bCopyright ? 1 : 0);
    lame_set_original(m_gfp, cfg.bOriginal ? 1 : 0);
    lame_set_extension(m_gfp, cfg.bPrivate ? 1 : 0);
    lame_set_strict_ISO(m_gfp, cfg.bStrictIso ? 1 : 0);
    lame_set_emphasis(m_gfp, int(cfg.dwEmphasis));
    lame_set_bWriteVbrTag(m_gfp, cfg.bWriteVBRHeader ? 1 : 0);
    // Tags are the tag step's business, never the encoder's.
    lame_set_write_id3tag_automatic(m_gfp, 0);

    int initialised = 0;
    {
        // LAME fills process-wide tables while it sets a stream up; files
        // converted side by side take turns here.
        static std::mutex tablesMutex;
        std::lock_guard<std::mutex> lock(tablesMutex);
        initialised = lame_init_params(m_gfp);
    }
    // Freeing the context on failure makes every later call return BE_ERR_INVALID_HANDLE.
    if (initialised < 0) {
        Release();
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    // The chunk covers all channels. For MPEG-1 stereo, 1152 × 2 = 2304 samples, which gives a
    // buffer of 2304 × 5 / 4 + 7200 = 10080 bytes.
    const unsigned long chunk =
        static_cast<unsigned long>(lame_get_framesize(m_gfp)) * static_cast<unsigned long>(m_channels);
    // LAME's worst case for one chunk, with room for the flush.
    m_bufferSize = chunk * 5 / 4 + 7200;
    *samplesPerChunk = chunk;
    *bufferSize = m_bufferSize;
    return BE_ERR_SUCCESS;
}

unsigned long BladeEncoder::beEncodeChunkFloatS16NI(unsigned long samplesPerChannel, const float* left,
                                                    const float* right, unsigned char* output,
                                                    unsigned long* outputBytes)
{
    *outputBytes = 0;
    if (!m_gfp || m_closed)
        return BE_ERR_INVALID_HANDLE;
    // LAME returns the number of bytes written, or a negative code. Of those codes, -1 maps to a
    // buffer that is too small and every other one to an invalid format.
    const int r = lame_encode_buffer_float(m_gfp, left, m_channels == 2 ? right : nullptr, int(samplesPerChannel),
                                           output, int(m_bufferSize));
    if (r < 0)
        return r == -1 ? BE_ERR_BUFFER_TOO_SMALL : BE_ERR_INVALID_FORMAT;
    *outputBytes = static_cast<unsigned long>(r);
    return BE_ERR_SUCCESS;
}

unsigned long BladeEncoder::beDeinitStream(unsigned char* output, unsigned long* outputBytes)
{
    *outputBytes = 0;
    if (!m_gfp || m_closed)
        return BE_ERR_INVALID_HANDLE;
    // Drains the frames LAME still holds into the same buffer size the chunks used.
    const int r = lame_encode_flush(m_gfp, output, int(m_bufferSize));
    if (r < 0)
        return BE_ERR_BUFFER_TOO_SMALL;
    *outputBytes = static_cast<unsigned long>(r);
    return BE_ERR_SUCCESS;
}

unsigned long BladeEncoder::beCloseStream()
{
    // The context is kept so that beWriteInfoTag can still read the tag frame from it.
    if (!m_gfp)
        return BE_ERR_INVALID_HANDLE;
    // The encoder's state stays until the information header is written.
    m_closed = true;
    return BE_ERR_SUCCESS;
}

unsigned long BladeEncoder::beWriteInfoTag(const std::string& path)
{
    if (!m_gfp)
        return BE_ERR_INVALID_HANDLE;
    unsigned long result = BE_ERR_SUCCESS;
    // Starts with 2880 bytes. When LAME reports a larger frame, the buffer grows and the call is
    // repeated at that size.
    std::vector<unsigned char> frame(2880);
    size_t size = lame_get_lametag_frame(m_gfp, frame.data(), frame.size());
    if (size > frame.size()) {
        frame.resize(size);
        size = lame_get_lametag_frame(m_gfp, frame.data(), frame.size());
    }
    // A size of 0 means there is no tag frame: nothing is written and the call still succeeds.
    if (size > 0) {
        // "r+b" opens the finished file without truncating it, so the frame overwrites the bytes
        // at its start.
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        if (!f || std::fwrite(frame.data(), 1, size, f) != size)
            result = BE_ERR_INVALID_HANDLE;
        if (f)
            std::fclose(f);
    }
    // The context is released whether or not the write succeeded, which ends the object's stream.
    Release();
    return result;
}
