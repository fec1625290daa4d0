#pragma once
// What the FFmpeg readers and the ASF writer share of FFmpeg: owners that
// free each FFmpeg object once, quiet logging, and failures thrown as
// FfmpegError.

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "engine/ffmpeg/FfmpegError.h"

namespace ffmpeg {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// An output context with its file, closed before the context is freed; a
// custom I/O context is its owner's to free.
struct OutputCloser {
    void operator()(AVFormatContext* c) const
    {
        if (c->pb && !(c->flags & AVFMT_FLAG_CUSTOM_IO))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFree {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoFree>;

// A channel layout that is uninitialised when it goes.
class Layout {
public:
    Layout() = default;
    ~Layout() { av_channel_layout_uninit(&m_layout); }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    // The usual order for a channel count.
    static void Default(Layout& out, int channels);
    // `in`, or the usual order for its channel count when `in` has none.
    static void KnownOrderOf(const AVChannelLayout& in, Layout& out);
    void Swap(Layout& other) { std::swap(m_layout, other.m_layout); }
    AVChannelLayout* get() { return &m_layout; }
    const AVChannelLayout* get() const { return &m_layout; }

private:
    AVChannelLayout m_layout{};
};

// Planar sample buffers from av_samples_alloc_array_and_samples.
class SampleBuffers {
public:
    SampleBuffers() = default;
    ~SampleBuffers() { Free(); }
    SampleBuffers(const SampleBuffers&) = delete;
    SampleBuffers& operator=(const SampleBuffers&) = delete;
    // Room for `frames`; returns FFmpeg's error code.
    int Allocate(int channels, int frames, AVSampleFormat format);
    uint8_t** data() const { return m_data; }
    int Frames() const { return m_frames; }

private:
    void Free();
    uint8_t** m_data = nullptr;
    int m_frames = 0;
};

// A muxer's output through our own I/O on a descriptor (FFmpeg's file
// protocol would truncate and follow links). Owns the descriptor and the
// I/O context.
class FdOutput {
public:
    FdOutput() = default;
    ~FdOutput() { Release(); }
    FdOutput(const FdOutput&) = delete;
    FdOutput& operator=(const FdOutput&) = delete;

    // Takes `fd` (closed by this from now on, also when attaching fails) and
    // gives `oc` an I/O context writing to it; returns FFmpeg's error code.
    int Attach(AVFormatContext* oc, int fd);
    // Flushes, closes the descriptor and frees the I/O context; returns
    // FFmpeg's error code of the first write or close that failed.
    int Close();
    // Frees everything without flushing (after a failure).
    void Release();
    // Whether it holds a descriptor (taken, not yet closed).
    bool HasFile() const { return m_fd >= 0; }

private:
    static int Write(void* opaque, uint8_t* data, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    AVFormatContext* m_oc = nullptr;
    int m_fd = -1;
};

// Once per process: FFmpeg prints nothing of its own.
void SilenceLogging();
// Forgets the last error line FFmpeg reported on this thread.
void ClearLastError();
// "<what>: <FFmpeg's last line on this thread, else the error code's text>".
[[noreturn]] void Fail(const std::string& what, int err);

} // namespace ffmpeg
