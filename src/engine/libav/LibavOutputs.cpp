/*
 * Defines the outputs written with FFmpeg's encoders and muxers (FLAC, Vorbis, Opus, AAC, ALAC,
 * WAV, AIFF) as one LibavOutputFormat class driven by OutputKind rows. OpenEncoder either calls a
 * kind's own encoder factory or builds a LibavEncoder. Its Open sets up the muxer, the codec and
 * the output descriptor and writes the header. Encode then takes interleaved full-scale 32-bit
 * samples, and Finish flushes the codec, writes the trailer, closes the file and, for AAC, adds
 * gapless information. Tags go through the shared container-tag functions, not through FFmpeg.
 */
#include "engine/libav/LibavOutputs.h"

#include <algorithm>
#include <cstring>

#include "base/Strings.h"
#include "engine/ConversionTask.h"
#include "engine/Formats.h"
#include "engine/Pipeline.h"
#include "engine/ffmpeg/Ffmpeg.h"
#include "engine/vorbis/VorbisEncoder.h"
#include "tags/TagWriter.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

// How an output keeps the source's precision.
enum class Depth {
    Lossless, // the source's 16 or 24 bits (a lossy or 32-bit source: 16 or 24)
    Pcm,      // the source's 16, 24 or 32 bits (a lossy source: 16)
    Float,    // a lossy encoder taking floating point: every bit
};

// One row of the table in LibavOutputs; LibavOutputFormat keeps a copy, and LibavEncoder refers to
// that copy.
struct OutputKind {
    AudioFormat format;
    const char* extension;
    const char* muxer;
    AudioFormat readBack; // the source format its files are
    ContainerTag tags;
    Depth depth;
    uint32_t frameSamples; // of one encoded frame
    bool id3v2;            // its tag is an ID3v2 chunk
    // An encoder of its own instead of FFmpeg's; null for FFmpeg's.
    std::unique_ptr<Encoder> (*openEncoder)(PipelineRun&) = nullptr;
};

// A floating-point source that is lossless (a float WAV) keeps 24 bits, its
// mantissa's; a lossy codec's floating point is worth 16.
int OutputBits(Depth depth, int sourceBits, bool sourceLossless)
{
    // A lossless floating-point source turns 0 into 24, which gives 24 for both Lossless and Pcm.
    // A lossy source stays 0 and gets 16; a 32-bit source under Lossless gets 24.
    if (sourceBits == 0 && sourceLossless)
        sourceBits = 24;
    switch (depth) {
    case Depth::Lossless:
        return sourceBits > 16 ? 24 : 16;
    case Depth::Pcm:
        return sourceBits == 0 ? 16 : sourceBits;
    case Depth::Float:
        break;
    }
    // Only Depth::Float reaches here.
    return 32;
}

// The encoder FFmpeg uses for a format at a bit depth.
const char* CodecName(AudioFormat format, int bits)
{
    switch (format) {
    case AudioFormat::Flac:
        return "flac";
    case AudioFormat::Ogg:
        return "libvorbis";
    case AudioFormat::Opus:
        return "libopus";
    case AudioFormat::M4a:
        return "aac";
    case AudioFormat::Alac:
        return "alac";
    case AudioFormat::Wav:
        // bits matters only for WAV and AIFF; for example, 24 gives pcm_s24le.
        return bits == 16 ? "pcm_s16le" : bits == 24 ? "pcm_s24le" : "pcm_s32le";
    case AudioFormat::Aiff:
        return bits == 16 ? "pcm_s16be" : bits == 24 ? "pcm_s24be" : "pcm_s32be";
    default:
        // The empty name finds no encoder, and Open then fails with its message.
        return "";
    }
}

// The first sample format the codec takes among those that hold `bits`.
AVSampleFormat PickSampleFormat(const AVCodec* codec, int bits)
{
    // Preference order: an integer format of matching width, interleaved and then planar, then
    // float, then S32. For 24 bits the S32 formats come first. A codec that offers only FLTP
    // misses the first three and gets FLTP.
    const AVSampleFormat wanted[] = {
        bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32, bits == 16 ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S32P,
        AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S32P};
    for (AVSampleFormat w : wanted)
        for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == w)
                return w;
    // When nothing in the list matches, the codec's first format is used.
    return codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_NONE;
}

class LibavEncoder : public Encoder {
public:
    LibavEncoder(PipelineRun& run, const OutputKind& kind) : m_run(run), m_kind(kind), m_path(run.Task().m_outputPath)
    {
    }
    // Frees the I/O context and the descriptor without flushing when Finish never closed them;
    // after Close nothing is left to free.
    ~LibavEncoder() override { m_io.Release(); }

    void Open()
    {
        const CConversionTask& t = m_run.Task();
        const EncoderChoice& c = t.m_encoder;
        // At least one channel, so that Encode and BlockSamples never multiply or divide by zero.
        m_channels = std::max(1, t.m_outputChannels);
        m_bits = OutputBits(m_kind.depth, m_run.SourceBits(), m_run.SourceLossless());
        ffmpeg::SilenceLogging();
        ffmpeg::ClearLastError();

        AVFormatContext* oc = nullptr;
        // The muxer is chosen by the kind's name; the path only names the context.
        int r = avformat_alloc_output_context2(&oc, nullptr, m_kind.muxer, m_path.c_str());
        if (r < 0 || !oc)
            ffmpeg::Fail("Cannot set up " + m_path, r);
        m_oc.reset(oc);
        const char* name = CodecName(m_kind.format, m_bits);
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (!codec)
            throw FfmpegError(StrFormat("This FFmpeg has no %s encoder", name));
        // The stream belongs to oc and is freed with it.
        m_st = avformat_new_stream(oc, nullptr);
        m_enc.reset(avcodec_alloc_context3(codec));
        m_frame.reset(av_frame_alloc());
        m_pkt.reset(av_packet_alloc());
        if (!m_st || !m_enc || !m_frame || !m_pkt)
            throw FfmpegError("Out of memory while setting up " + m_path);

        AVCodecContext* e = m_enc.get();
        e->sample_rate = t.m_outputRate;
        ffmpeg::Layout layout;
        ffmpeg::Layout::Default(layout, m_channels);
        if ((r = av_channel_layout_copy(&e->ch_layout, layout.get())) < 0)
            ffmpeg::Fail("Cannot set up " + m_path, r);
        e->sample_fmt = PickSampleFormat(codec, m_bits);
        // For a 4-byte integer format, this tells the codec how many bits are significant, for
        // example 24 out of S32.
        if (m_kind.depth != Depth::Float && av_get_bytes_per_sample(e->sample_fmt) == 4)
            e->bits_per_raw_sample = m_bits;
        e->time_base = AVRational{1, t.m_outputRate};
        AVDictionary* options = nullptr;
        switch (m_kind.format) {
        case AudioFormat::Flac:
            e->compression_level = std::clamp(c.flacLevel, 0, 8);
            break;
        case AudioFormat::Ogg:
            e->flags |= AV_CODEC_FLAG_QSCALE;
            // With QSCALE set, the quality is passed as global_quality scaled by FF_QP2LAMBDA.
            e->global_quality = std::clamp(c.vorbisQuality, -1, 10) * FF_QP2LAMBDA;
            break;
        case AudioFormat::Opus:
            // Per stereo pair, as opusenc counts it; a mono file is one pair.
            e->bit_rate = int64_t(std::clamp(c.opusBitrate, 6, 256)) * 1000 * ((m_channels + 1) / 2);
            av_dict_set(&options, "vbr",
                        c.opusMode == OpusMode::Cbr ? "off" : c.opusMode == OpusMode::Cvbr ? "constrained" : "on", 0);
            break;
        case AudioFormat::M4a:
            e->bit_rate = int64_t(std::clamp(c.aacBitrate, 32, 512)) * 1000;
            break;
        default:
            break;
        }
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        r = avcodec_open2(e, codec, &options);
        // The options not consumed by avcodec_open2 are freed here.
        av_dict_free(&options);
        if (r < 0)
            ffmpeg::Fail("Cannot open the encoder for " + m_path, r);
        if ((r = avcodec_parameters_from_context(m_st->codecpar, e)) < 0)
            ffmpeg::Fail("Cannot set up " + m_path, r);
        // The muxer may change the stream's time base when writing the header; WritePackets
        // rescales to whatever it holds by then.
        m_st->time_base = e->time_base;
        // The pipeline hands over whole blocks of several frames: libvorbis
        // takes 64 samples a frame, and a ring read per 64 would cost more
        // than the encoding.
        m_frameSamples = e->frame_size > 0 ? uint32_t(e->frame_size) : 0;
        // For example, a 64-sample frame gives 64 × 64 = 4096, a 1024 frame gives 4096, and a 4608
        // frame gives 4096 / 4608 = 0, raised to 1, so 4608. A codec without a fixed frame gets
        // 4096.
        m_blockFrames = m_frameSamples ? m_frameSamples * std::max(1u, kBlockFrames / m_frameSamples) : kBlockFrames;

        const int fd = m_run.TakeOutputFd();
        if (fd < 0)
            throw FfmpegError("Cannot create " + m_path + ": " + std::strerror(errno));
        // On failure m_io still owns fd, so the destructor closes it.
        if ((r = m_io.Attach(oc, fd)) < 0)
            ffmpeg::Fail("Cannot write " + m_path, r);
        // The muxer names itself in the file's tags otherwise; the tag step names this program.
        av_dict_set(&oc->metadata, "encoder", nullptr, 0);
        // Keeps the muxer from writing data that varies from run to run, such as version strings.
        oc->flags |= AVFMT_FLAG_BITEXACT;
        if ((r = avformat_write_header(oc, nullptr)) < 0)
            ffmpeg::Fail("Cannot write " + m_path, r);
    }

    // For example, 4096 frames in stereo make 8192 samples.
    uint32_t BlockSamples() const override { return m_blockFrames * uint32_t(m_channels); }
    // A floating-point encoder uses every bit of the 32-bit input.
    int SampleBits() const override { return m_kind.depth == Depth::Float ? 32 : m_bits; }

    void Encode(const int32_t* samples, uint32_t count) override
    {
        // For example, 8192 stereo samples with 1024-sample codec frames make 4096 frames, sent as
        // 4 frames of 1024. A codec without a fixed frame gets the whole block as one frame.
        const uint32_t frames = count / uint32_t(m_channels);
        // Only the stream's last block is short, so only its last frame is.
        const uint32_t step = m_frameSamples ? m_frameSamples : frames;
        for (uint32_t done = 0; done < frames; done += step)
            EncodeFrame(samples + size_t(done) * size_t(m_channels), int(std::min(step, frames - done)));
    }

    void Finish() override
    {
        // Makes a second call do nothing.
        if (m_finished)
            return;
        m_finished = true;
        // The null frame starts the flush, and WritePackets then collects packets until
        // AVERROR_EOF.
        int r = avcodec_send_frame(m_enc.get(), nullptr);
        if (r < 0 && r != AVERROR_EOF)
            ffmpeg::Fail("Error while encoding " + m_path, r);
        WritePackets();
        if ((r = av_write_trailer(m_oc.get())) < 0)
            ffmpeg::Fail("Cannot write " + m_path, r);
        // The file is complete and its descriptor closed before WriteMp4Gapless opens it again by
        // path.
        if ((r = m_io.Close()) < 0)
            ffmpeg::Fail("Cannot write " + m_path, r);
        // Players that do not read the edit list learn the encoder's delay
        // and padding here, as iTunes writes them.
        if (m_kind.format == AudioFormat::M4a && m_frameSamples > 0) {
            const uint64_t coded = m_packets * m_frameSamples;
            const uint64_t delay = uint64_t(std::max(0, m_enc->initial_padding));
            // For example, 100 packets × 1024 = 102400 coded samples, with a delay of 1024 and
            // 100000 frames in, leave a padding of 1376.
            const uint64_t padding = coded > delay + uint64_t(m_framesIn) ? coded - delay - uint64_t(m_framesIn) : 0;
            if (!WriteMp4Gapless(m_path, uint32_t(delay), uint32_t(padding), uint64_t(m_framesIn)))
                throw FfmpegError("Cannot write the gapless information of " + m_path);
        }
    }

private:
    static constexpr uint32_t kBlockFrames = 4096;

    void EncodeFrame(const int32_t* samples, int frames)
    {
        AVFrame* f = m_frame.get();
        // Drops the previous frame's buffer, so each frame gets a fresh one from
        // av_frame_get_buffer.
        av_frame_unref(f);
        f->nb_samples = frames;
        f->format = m_enc->sample_fmt;
        f->sample_rate = m_enc->sample_rate;
        int r = av_channel_layout_copy(&f->ch_layout, &m_enc->ch_layout);
        if (r >= 0)
            r = av_frame_get_buffer(f, 0);
        if (r < 0)
            ffmpeg::Fail("Out of memory while encoding " + m_path, r);
        Fill(f, samples, frames);
        // With a time base of 1/rate, pts is the index of the frame's first sample.
        f->pts = m_framesIn;
        m_framesIn += frames;
        if ((r = avcodec_send_frame(m_enc.get(), f)) < 0)
            ffmpeg::Fail("Error while encoding " + m_path, r);
        WritePackets();
    }

    // Interleaved full-scale samples into the frame's own layout.
    void Fill(AVFrame* f, const int32_t* in, int frames) const
    {
        const int ch = m_channels;
        const bool planar = av_sample_fmt_is_planar(AVSampleFormat(f->format));
        const AVSampleFormat packed = av_get_packed_sample_fmt(AVSampleFormat(f->format));
        // Planar formats take one pass per channel, reading every ch-th sample; interleaved
        // formats take one pass over frames × ch samples.
        for (int c = 0; c < (planar ? ch : 1); ++c) {
            const int step = planar ? ch : 1;
            const int count = planar ? frames : frames * ch;
            const int32_t* src = in + (planar ? c : 0);
            switch (packed) {
            case AV_SAMPLE_FMT_S16: {
                auto* out = reinterpret_cast<int16_t*>(f->extended_data[c]);
                for (int i = 0; i < count; ++i)
                    out[i] = int16_t(src[i * step] >> 16);
                break;
            }
            case AV_SAMPLE_FMT_S32: {
                auto* out = reinterpret_cast<int32_t*>(f->extended_data[c]);
                for (int i = 0; i < count; ++i)
                    out[i] = src[i * step];
                break;
            }
            default: { // floating point
                auto* out = reinterpret_cast<float*>(f->extended_data[c]);
                for (int i = 0; i < count; ++i)
                    out[i] = float(src[i * step]) * (1.0f / 2147483648.0f);
                break;
            }
            }
        }
    }

    void WritePackets()
    {
        AVPacket* pkt = m_pkt.get();
        for (;;) {
            int r = avcodec_receive_packet(m_enc.get(), pkt);
            // EAGAIN means the encoder needs more input; AVERROR_EOF comes after the flush.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0)
                ffmpeg::Fail("Error while encoding " + m_path, r);
            // Packets carry the codec's time base and have to be moved to the stream's before
            // muxing.
            av_packet_rescale_ts(pkt, m_enc->time_base, m_st->time_base);
            pkt->stream_index = m_st->index;
            // Counted for the gapless calculation in Finish.
            ++m_packets;
            r = av_interleaved_write_frame(m_oc.get(), pkt);
            av_packet_unref(pkt);
            if (r < 0)
                ffmpeg::Fail("Cannot write " + m_path, r);
        }
    }

    PipelineRun& m_run;
    const OutputKind& m_kind;
    const std::string m_path;
    ffmpeg::OutputPtr m_oc;
    ffmpeg::FdOutput m_io; // after m_oc: freed before the context goes
    ffmpeg::CodecPtr m_enc;
    ffmpeg::FramePtr m_frame;
    ffmpeg::PacketPtr m_pkt;
    AVStream* m_st = nullptr;
    int m_channels = 2;
    int m_bits = 16;
    uint32_t m_frameSamples = 0; // the codec's frame; 0 when any size goes
    uint32_t m_blockFrames = kBlockFrames;
    // Serves both as the next frame's pts and as the total number of frames for the gapless
    // information.
    int64_t m_framesIn = 0;
    uint64_t m_packets = 0;
    bool m_finished = false;
};

class LibavOutputFormat : public OutputFormat {
public:
    // The kind is copied into this object, and the encoders refer to that copy.
    explicit LibavOutputFormat(OutputKind kind) : m_kind(kind) {}
    AudioFormat Format() const override { return m_kind.format; }
    const char* Extension() const override { return m_kind.extension; }
    AudioFormat ReadBackFormat() const override { return m_kind.readBack; }
    bool Lossless() const override { return m_kind.depth != Depth::Float; }

    void Shape(CConversionTask& t) const override
    {
        t.m_outputChannels = t.m_sourceChannels;
        // Opus codes 48 kHz only; the others keep the source's rate.
        t.m_outputRate = m_kind.format == AudioFormat::Opus ? 48000 : t.m_sourceRate;
    }

    std::unique_ptr<Encoder> OpenEncoder(PipelineRun& run) const override
    {
        // Vorbis has its own factory in the table, so it never reaches LibavEncoder.
        if (m_kind.openEncoder)
            return m_kind.openEncoder(run);
        auto encoder = std::make_unique<LibavEncoder>(run, m_kind);
        encoder->Open();
        return encoder;
    }

    bool WriteTags(const CConversionTask& task, const TagBundle* all, TagCount* written) const override
    {
        return WriteContainerTags(m_kind.tags, task.m_outputPath, task.m_tags, all, written);
    }
    bool CountTags(const std::string& path, TagCount& count) const override
    {
        return CountContainerTags(m_kind.tags, path, count);
    }
    bool TakesId3v2Frames() const override { return m_kind.id3v2; }
    // Opus players read R128 gains, not ReplayGain's.
    GainStyle Gains() const override
    {
        return m_kind.tags == ContainerTag::Opus ? GainStyle::R128 : GainStyle::ReplayGain;
    }
    // A kept partial file gets the encoded-by text alone.
    void MarkAsOurs(const std::string& path) const override
    {
        // Empty fields, so that only the encoded-by text is written.
        WriteContainerTags(m_kind.tags, path, TagFields{});
    }
    // The channel count is ignored; each kind has one frame size.
    uint32_t FrameSamples(int) const override { return m_kind.frameSamples; }

private:
    const OutputKind m_kind;
};

} // namespace

// Function-local statics are built once on the first call and live for the rest of the process, so
// the returned pointers, and the references the encoders hold into them, stay valid.
const std::vector<const OutputFormat*>& LibavOutputs()
{
    // Frame sizes: FLAC's blocks at level 5, Vorbis's long blocks, Opus's
    // 20 ms at 48 kHz, AAC's 1024, ALAC's 4096, PCM's single sample.
    static const LibavOutputFormat flac(
        {AudioFormat::Flac, "flac", "flac", AudioFormat::Flac, ContainerTag::Flac, Depth::Lossless, 4608, false});
    static const LibavOutputFormat vorbis(
        {AudioFormat::Ogg, "ogg", "ogg", AudioFormat::Ogg, ContainerTag::OggVorbis, Depth::Float, 2048, false,
         &OpenVorbisEncoder});
    static const LibavOutputFormat opus(
        {AudioFormat::Opus, "opus", "ogg", AudioFormat::Opus, ContainerTag::Opus, Depth::Float, 960, false});
    static const LibavOutputFormat aac(
        {AudioFormat::M4a, "m4a", "ipod", AudioFormat::M4a, ContainerTag::Mp4, Depth::Float, 1024, false});
    static const LibavOutputFormat alac(
        {AudioFormat::Alac, "m4a", "ipod", AudioFormat::M4a, ContainerTag::Mp4, Depth::Lossless, 4096, false});
    static const LibavOutputFormat wav(
        {AudioFormat::Wav, "wav", "wav", AudioFormat::Wav, ContainerTag::Wav, Depth::Pcm, 1, true});
    static const LibavOutputFormat aiff(
        {AudioFormat::Aiff, "aiff", "aiff", AudioFormat::Aiff, ContainerTag::Aiff, Depth::Pcm, 1, true});
    static const std::vector<const OutputFormat*> all = {&flac, &vorbis, &opus, &aac, &wav, &aiff, &alac};
    return all;
}
