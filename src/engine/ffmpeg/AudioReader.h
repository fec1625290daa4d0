#pragma once
// Any file libavformat opens (WMA and the other FFmpeg-read sources), its first
// audio stream decoded and converted to interleaved signed 16-bit samples, or
// to full-scale 32-bit ones.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ffmpeg/Ffmpeg.h"

class AudioReader {
public:
    // Throws FfmpegError when the file has no audio stream that decodes.
    explicit AudioReader(const std::string& path, AVSampleFormat out = AV_SAMPLE_FMT_S16);
    ~AudioReader();

    // At most frames × channels samples at `rate` and `channels` into `out`
    // (resized to what was read); empty at the end.
    void Read(long frames, int rate, int channels, std::vector<int16_t>& out);
    // The same for a reader made for AV_SAMPLE_FMT_S32.
    void Read(long frames, int rate, int channels, std::vector<int32_t>& out);

    // Significant bits of the decoded samples: 16, 24, 32; 0 for a codec
    // that decodes to floating point (a lossy one).
    int SampleBits() const;
    // Whether the codec reproduces what was encoded exactly.
    bool Lossless() const;
    double DurationSeconds() const;
    int SampleRate() const { return Stream()->codecpar->sample_rate; }
    int Channels() const { return Stream()->codecpar->ch_layout.nb_channels; }

private:
    const AVStream* Stream() const { return m_fmt->streams[m_stream]; }
    void SetUpConverter(const AVFrame* f, int outRate, int outChannels);
    void Convert(const uint8_t** in, int inFrames);
    void Drain();
    template <class T>
    void ReadAs(long frames, int rate, int channels, std::vector<T>& out);
    bool Pump(int outRate, int outChannels);

    std::string m_path;
    // FFmpeg reads a FLAC file through this when its comment blocks are
    // hidden from it (it files each comment in quadratic time); declared
    // before m_fmt so that it outlives the demuxer.
    struct HiddenComments;
    std::unique_ptr<HiddenComments> m_hidden;
    ffmpeg::InputPtr m_fmt;
    ffmpeg::CodecPtr m_dec;
    ffmpeg::PacketPtr m_pkt;
    ffmpeg::FramePtr m_frame;
    ffmpeg::SwrPtr m_swr;
    int m_stream = -1;

    // What the converter is set up for.
    int m_swrInRate = 0;
    AVSampleFormat m_swrInFormat = AV_SAMPLE_FMT_NONE;
    ffmpeg::Layout m_swrInLayout;
    int m_swrOutRate = 0;
    int m_swrOutChannels = 0;

    const AVSampleFormat m_outFormat;
    const size_t m_outBytes; // of one sample
    std::vector<uint8_t> m_pending; // converted, not yet handed out
    size_t m_pendingPos = 0;        // in bytes
    bool m_demuxDone = false;
    bool m_decoderDone = false;
    bool m_finished = false;
};
