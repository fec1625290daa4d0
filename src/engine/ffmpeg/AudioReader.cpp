/*
 * Decodes one audio stream of a file with FFmpeg and converts it to the caller's rate, channel
 * count and sample format. The constructor opens the demuxer, either on the path itself or through
 * HiddenComments, which serves the file's bytes with an overlay patched in, and then opens the
 * decoder of the best audio stream. Read goes through ReadAs, which calls Pump until enough
 * converted bytes are pending. Pump pulls packets, feeds the decoder and passes each frame through
 * a converter that SetUpConverter rebuilds whenever the input or the requested output changes.
 * Converted bytes collect in m_pending, and m_pendingPos marks how many have been handed out.
 */
#include "engine/ffmpeg/AudioReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tags/ByteOverlay.h"

namespace {

// The PCM codecs: FFmpeg numbers them from the first audio codec up to the ADPCM ones.
bool IsRawPcm(AVCodecID id) { return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT; }

} // namespace

// The file as FFmpeg reads it, with its comments hidden (see ByteOverlay): the
// program reads tags with TagLib, and FFmpeg would spend minutes filing a
// hundred thousand comments.
struct AudioReader::HiddenComments {
    // Stays -1 until Open succeeds in opening the path, and the destructor closes it only when it
    // is 0 or more.
    int fd = -1;
    // Read advances pos and Seek sets it, so the callbacks share one position. size comes from
    // fstat and answers AVSEEK_SIZE and SEEK_END.
    int64_t pos = 0, size = 0;
    ByteOverlay overlay;
    AVIOContext* io = nullptr;

    ~HiddenComments()
    {
        if (io) {
            // The buffer is freed through io->buffer, not through the pointer first allocated,
            // because FFmpeg may replace the buffer while reading; avio_context_free does not free
            // it.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0)
            ::close(fd);
    }

    static int Read(void* opaque, uint8_t* buf, int n)
    {
        auto* h = static_cast<HiddenComments*>(opaque);
        // pread reads at pos without moving the descriptor's own offset, so only pos decides where
        // each read lands.
        const ssize_t got = ::pread(h->fd, buf, size_t(n), off_t(h->pos));
        if (got < 0)
            return AVERROR(errno);
        // A zero-byte read has to be reported as AVERROR_EOF, because FFmpeg does not take a
        // return of 0 as the end.
        if (got == 0)
            return AVERROR_EOF;
        // Patches the bytes just read wherever they fall inside the overlay's ranges, keyed by
        // their absolute offset in the file.
        h->overlay.Apply(uint64_t(h->pos), buf, size_t(got));
        h->pos += got;
        return int(got);
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        auto* h = static_cast<HiddenComments*>(opaque);
        // AVSEEK_FORCE is masked off so that a forced seek takes the same cases as a plain one.
        // For example, SEEK_END with an offset of -128 on a 1000-byte file sets pos to 872.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            // Gives the size without moving the position.
            return h->size;
        case SEEK_SET:
            h->pos = offset;
            break;
        case SEEK_CUR:
            h->pos += offset;
            break;
        case SEEK_END:
            h->pos = h->size + offset;
            break;
        default:
            return -1;
        }
        return h->pos;
    }

    // Null when the file has no comments to hide.
    static std::unique_ptr<HiddenComments> Open(const std::string& path)
    {
        // Every early return below drops h, and its destructor closes whatever descriptor it
        // opened.
        auto h = std::make_unique<HiddenComments>();
        h->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (h->fd < 0 || ::fstat(h->fd, &st) != 0 || !S_ISREG(st.st_mode))
            return nullptr;
        h->size = st.st_size;
        h->overlay = HideCommentsFromDecoder(ReadFromFd(h->fd), uint64_t(h->size));
        // An empty overlay means there is nothing to hide, and the caller then lets FFmpeg open
        // the path on its own.
        if (h->overlay.Empty())
            return nullptr;
        constexpr int kBuffer = 64 * 1024;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
        // The context is read-only, with write flag 0 and no write callback. h.get() is the opaque
        // pointer the callbacks receive, so this object must live as long as the format context
        // that reads through it.
        h->io = buffer ? avio_alloc_context(buffer, kBuffer, 0, h.get(), &Read, nullptr, &Seek) : nullptr;
        if (!h->io) {
            // When av_malloc failed, buffer is null and av_free does nothing.
            av_free(buffer);
            return nullptr;
        }
        return h;
    }
};

// Defaulted here, where HiddenComments is complete, so that the unique_ptr can delete it.
AudioReader::~AudioReader() = default;

AudioReader::AudioReader(const std::string& path, AVSampleFormat out)
    : m_path(path), m_outFormat(out), m_outBytes(size_t(av_get_bytes_per_sample(out)))
{
    ffmpeg::SilenceLogging();
    // Forgets earlier errors so that a Fail below quotes a line from this open.
    ffmpeg::ClearLastError();
    AVFormatContext* fmt = nullptr;
    m_hidden = HiddenComments::Open(m_path);
    if (m_hidden) {
        fmt = avformat_alloc_context();
        if (!fmt)
            throw FfmpegError("Out of memory while opening " + m_path);
        // With custom I/O, FFmpeg reads through m_hidden->io instead of opening the path. The flag
        // stops avformat_close_input from freeing that context; m_hidden frees it.
        fmt->pb = m_hidden->io;
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // On failure avformat_open_input frees the context, never the custom I/O.
    int r = avformat_open_input(&fmt, m_path.c_str(), nullptr, nullptr);
    if (r < 0)
        ffmpeg::Fail("Cannot open " + m_path, r);
    // m_fmt takes ownership only after a successful open, because a failed open has already freed
    // fmt.
    m_fmt.reset(fmt);
    r = avformat_find_stream_info(fmt, nullptr);
    if (r < 0)
        ffmpeg::Fail("Cannot read " + m_path, r);
    const AVCodec* codec = nullptr;
    // Returns the stream's index and sets codec to a decoder for it.
    m_stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (m_stream < 0 || !codec)
        throw FfmpegError(m_path + " holds no audio stream that can be decoded");
    const AVCodecParameters* par = fmt->streams[m_stream]->codecpar;
    // The converter and the size calculations depend on both values, so a stream with 0 for either
    // is rejected here.
    if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0)
        throw FfmpegError(m_path + " has an audio stream without a sample rate or channel count");
    m_dec.reset(avcodec_alloc_context3(codec));
    m_pkt.reset(av_packet_alloc());
    m_frame.reset(av_frame_alloc());
    if (!m_dec || !m_pkt || !m_frame)
        throw FfmpegError("Out of memory while opening " + m_path);
    r = avcodec_parameters_to_context(m_dec.get(), par);
    if (r < 0)
        ffmpeg::Fail("Cannot decode " + m_path, r);
    r = avcodec_open2(m_dec.get(), codec, nullptr);
    if (r < 0)
        ffmpeg::Fail("Cannot decode " + m_path, r);
    // Other streams (cover art, video) are never read.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != m_stream)
            fmt->streams[i]->discard = AVDISCARD_ALL;
}

double AudioReader::DurationSeconds() const
{
    const AVStream* st = Stream();
    // The stream's own duration counts in its time base; for example 441000 at 1/44100 gives 10.0
    // s. Otherwise the container's duration, in AV_TIME_BASE units, is used; with neither known
    // the result is 0.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        return double(st->duration) * av_q2d(st->time_base);
    if (m_fmt->duration != AV_NOPTS_VALUE && m_fmt->duration > 0)
        return double(m_fmt->duration) / AV_TIME_BASE;
    return 0.0;
}

void AudioReader::SetUpConverter(const AVFrame* f, int outRate, int outChannels)
{
    ffmpeg::Layout inLayout;
    // Gives the frame's layout a channel order, so that the comparison below and swresample also
    // work for streams whose order is unspecified.
    ffmpeg::Layout::KnownOrderOf(f->ch_layout, inLayout);
    // The converter is reused only when all six settings match. The first call finds m_swr null
    // and builds one.
    const bool same = m_swr && m_swrInRate == f->sample_rate && m_swrInFormat == f->format &&
                      av_channel_layout_compare(m_swrInLayout.get(), inLayout.get()) == 0 && m_swrOutRate == outRate &&
                      m_swrOutChannels == outChannels;
    if (same)
        return;
    // The stream changed its format: hand out what the old set-up still holds.
    if (m_swr)
        Drain();
    m_swr.reset();
    ffmpeg::Layout outLayout;
    ffmpeg::Layout::Default(outLayout, outChannels);
    SwrContext* swr = nullptr;
    int r = swr_alloc_set_opts2(&swr, outLayout.get(), m_outFormat, outRate, inLayout.get(),
                                AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
    // The pointer is stored before r is checked, so a converter whose init fails is still freed.
    m_swr.reset(swr);
    if (r >= 0)
        r = swr_init(swr);
    if (r < 0)
        ffmpeg::Fail("Cannot convert the audio of " + m_path, r);
    // Moves the new layout into the member; the old one is released by inLayout's destructor.
    m_swrInLayout.Swap(inLayout);
    m_swrInRate = f->sample_rate;
    m_swrInFormat = AVSampleFormat(f->format);
    m_swrOutRate = outRate;
    m_swrOutChannels = outChannels;
}

// Runs `in` (null: flush) through the converter into the pending samples.
void AudioReader::Convert(const uint8_t** in, int inFrames)
{
    // An upper bound on the output frames for inFrames of input plus whatever the converter still
    // buffers. On a flush inFrames is 0.
    const int room = swr_get_out_samples(m_swr.get(), inFrames);
    if (room < 0)
        ffmpeg::Fail("Cannot convert the audio of " + m_path, room);
    if (room == 0)
        return;
    // Drop what was handed out before growing the buffer.
    if (m_pendingPos > 0) {
        // Erasing the prefix already handed out keeps m_pending from growing on every call. For
        // example, with 4000 bytes pending and 3000 handed out, 1000 bytes are kept before the new
        // room is appended.
        m_pending.erase(m_pending.begin(), m_pending.begin() + long(m_pendingPos));
        m_pendingPos = 0;
    }
    const size_t old = m_pending.size();
    const size_t frameBytes = m_outBytes * size_t(m_swrOutChannels);
    // For example, S16 stereo gives 4-byte frames, so a room of 1024 frames appends 4096 bytes.
    m_pending.resize(old + size_t(room) * frameBytes);
    uint8_t* out = m_pending.data() + old;
    const int got = swr_convert(m_swr.get(), &out, room, in, inFrames);
    if (got < 0) {
        // On failure the buffer is cut back so that it holds only samples converted before.
        m_pending.resize(old);
        ffmpeg::Fail("Cannot convert the audio of " + m_path, got);
    }
    // swr_convert may produce fewer frames than room, so the buffer is shrunk to what it actually
    // wrote.
    m_pending.resize(old + size_t(got) * frameBytes);
}

void AudioReader::Drain()
{
    // There is no converter when the stream never produced a frame, and then there is nothing to
    // flush.
    if (m_swr)
        Convert(nullptr, 0);
}

// Decodes until more samples are pending or the stream has ended. False at the end.
bool AudioReader::Pump(int outRate, int outChannels)
{
    AVFrame* frame = m_frame.get();
    AVPacket* pkt = m_pkt.get();
    while (!m_decoderDone) {
        // Frames the decoder already holds are taken before another packet is read.
        int r = avcodec_receive_frame(m_dec.get(), frame);
        if (r == 0) {
            SetUpConverter(frame, outRate, outChannels);
            // Returns true after any frame, even if the conversion added no bytes; ReadAs then
            // simply calls Pump again.
            Convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame);
            return true;
        }
        if (r == AVERROR_EOF) {
            m_decoderDone = true;
            break;
        }
        if (r != AVERROR(EAGAIN))
            ffmpeg::Fail("Error while decoding " + m_path, r);
        // The null packet has already been sent, so EAGAIN can no longer be answered with more
        // input.
        if (m_demuxDone) { // flushed, yet the decoder wants more: treat as the end
            m_decoderDone = true;
            break;
        }
        r = av_read_frame(m_fmt.get(), pkt);
        if (r == AVERROR_EOF) {
            m_demuxDone = true;
            // The null packet puts the decoder into draining; the loop then collects its remaining
            // frames until AVERROR_EOF.
            r = avcodec_send_packet(m_dec.get(), nullptr);
            if (r < 0 && r != AVERROR_EOF)
                ffmpeg::Fail("Error while decoding " + m_path, r);
            continue;
        }
        if (r < 0)
            ffmpeg::Fail("Error while reading " + m_path, r);
        // Packets of other streams are dropped here as well as being discarded at the demuxer.
        if (pkt->stream_index != m_stream) {
            av_packet_unref(pkt);
            continue;
        }
        // A damaged packet would only be half decoded: the file is broken.
        // Raw PCM is the exception: a WAV written to a pipe gives no data
        // size, and its last packet ends where the file does. Its whole
        // sample frames are good; a cut file still decodes short of its
        // length, which fails it later.
        if ((pkt->flags & AV_PKT_FLAG_CORRUPT) && IsRawPcm(m_dec->codec_id) && m_dec->block_align > 0) {
            // For example, with a block_align of 4 (16-bit stereo), a 1026-byte packet is cut to
            // 1024 bytes, dropping the partial frame.
            pkt->size -= pkt->size % m_dec->block_align;
            pkt->flags &= ~AV_PKT_FLAG_CORRUPT;
            if (pkt->size == 0) {
                av_packet_unref(pkt);
                continue;
            }
        }
        if (pkt->flags & AV_PKT_FLAG_CORRUPT) {
            av_packet_unref(pkt);
            throw FfmpegError(m_path + " is damaged: a packet of its audio stream is incomplete");
        }
        r = avcodec_send_packet(m_dec.get(), pkt);
        // The packet is unreferenced whether or not sending succeeded, so the shared packet is
        // empty on every path.
        av_packet_unref(pkt);
        if (r < 0)
            ffmpeg::Fail("Error while decoding " + m_path, r);
    }
    // The converter is flushed exactly once, when decoding ends. That call reports whether the
    // flush left any samples; later calls return false.
    if (!m_finished) {
        m_finished = true;
        Drain();
        return m_pending.size() > m_pendingPos;
    }
    return false;
}

template <class T>
void AudioReader::ReadAs(long frames, int outRate, int outChannels, std::vector<T>& out)
{
    // The vector's element size must match the format the reader was made for; for example, an
    // int32_t vector is refused on an S16 reader.
    if (sizeof(T) != m_outBytes)
        throw FfmpegError("Internal error: " + m_path + " is read in another sample format");
    // Counted in bytes: 1024 frames × 2 channels × 2 bytes makes 4096.
    const size_t want = size_t(frames) * size_t(outChannels) * sizeof(T);
    while (m_pending.size() - m_pendingPos < want && Pump(outRate, outChannels)) {}
    // Counted in samples. It is less than asked near the end and 0 once everything is used up,
    // which leaves out empty.
    const size_t n = std::min(want, m_pending.size() - m_pendingPos) / sizeof(T);
    out.resize(n);
    if (n)
        std::memcpy(out.data(), m_pending.data() + m_pendingPos, n * sizeof(T));
    m_pendingPos += n * sizeof(T);
    // Once everything has been handed out, the buffer is emptied so that the next conversion
    // starts at its beginning.
    if (m_pendingPos == m_pending.size()) {
        m_pending.clear();
        m_pendingPos = 0;
    }
}

void AudioReader::Read(long frames, int outRate, int outChannels, std::vector<int16_t>& out)
{
    ReadAs(frames, outRate, outChannels, out);
}

void AudioReader::Read(long frames, int outRate, int outChannels, std::vector<int32_t>& out)
{
    ReadAs(frames, outRate, outChannels, out);
}

int AudioReader::SampleBits() const
{
    // The packed form is used so that planar and interleaved variants count the same. For S32 and
    // S64 the raw bit count decides: 20 or 24 give 24, 12 gives 16, and 0 or more than 24 give 32.
    switch (av_get_packed_sample_fmt(m_dec->sample_fmt)) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_S16:
        return 16;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S64: {
        const int raw = m_dec->bits_per_raw_sample;
        return raw > 16 && raw <= 24 ? 24 : raw > 0 && raw <= 16 ? 16 : 32;
    }
    default:
        // Every other format, floating point among them, gives 0.
        return 0; // floating point
    }
}

bool AudioReader::Lossless() const
{
    const AVCodecDescriptor* d = avcodec_descriptor_get(m_dec->codec_id);
    // A codec without a descriptor counts as not lossless.
    return d && (d->props & AV_CODEC_PROP_LOSSLESS);
}
