/*
 * Reads any audio file FFmpeg can decode as interleaved 16-bit PCM, and writes PCM into a WMA
 * version 2 stream inside an ASF file, behind the CodecBox interface. CodecBox::Impl holds at most
 * one Reader or one Writer: each Open call closes what was open, and Close finishes a writer,
 * which writes its trailer. A Reader pulls packets, decodes frames and resamples them to the rate
 * and channel count set with SetPcmFormat, keeping any surplus in `pending`. A Writer resamples
 * incoming PCM to the encoder's format, queues it in a FIFO, encodes whole frames, and holds back
 * one packet so the last one's duration can be cut. Writing needs a profile loaded by
 * LoadProfileFile and chosen with SelectProfile. Error lines from FFmpeg are caught per thread and
 * used in the text of each CodecBoxError.
 */
#include "engine/CodecBox.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#ifndef WAVORIN_SHARE_DIR
// This is the folder that FindProgramFile tries after the executable's own folder.
#define WAVORIN_SHARE_DIR "/usr/local/share/wavorin"
#endif

namespace {

// FFmpeg prints nothing of its own; the last error line it reported on this
// thread is kept so that our messages can say why a call failed.
thread_local std::string t_lastAvError;

// Takes the place of FFmpeg's own printing. Only lines at error level or more severe are kept;
// lower level values are more severe. The last non-empty line is stored in a thread_local, so each
// thread sees only its own failures.
void QuietLogCallback(void* avcl, int level, const char* fmt, va_list vl)
{
    if (level > AV_LOG_ERROR)
        return;
    char line[512];
    int printPrefix = 1;
    // printPrefix set to 1 asks for the "[context @ ...]" prefix, which Fail strips off later.
    av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &printPrefix);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (!text.empty())
        t_lastAvError = text;
}

void SilenceFfmpeg()
{
    static std::once_flag once;
    // The log level and the callback are process-wide. Each CodecBox constructor calls this, but
    // only the first call has any effect.
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_log_set_callback(QuietLogCallback);
    });
}

std::string AvErrorText(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

// "<what>: <FFmpeg's own line, if any, else the error code's text>".
[[noreturn]] void Fail(const std::string& what, int err)
{
    // The captured line is cleared once used, so a later failure cannot report an old reason. A
    // line such as "[asf @ ...] Invalid data" ends up as "Cannot open x: Invalid data".
    std::string why = t_lastAvError.empty() ? AvErrorText(err) : t_lastAvError;
    t_lastAvError.clear();
    // FFmpeg's lines start with a "[codec @ 0x...] " prefix that means nothing to a user.
    if (!why.empty() && why.front() == '[') {
        const auto end = why.find("] ");
        if (end != std::string::npos)
            why.erase(0, end + 2);
    }
    throw CodecBoxError(what + ": " + why);
}

std::string ChannelText(int channels) { return channels == 1 ? "1 channel" : std::to_string(channels) + " channels"; }

// A layout with a known channel order: files without one get the usual
// order for their channel count.
void LayoutOf(const AVChannelLayout& in, AVChannelLayout* out)
{
    // A layout with no declared order, or one that fails the check, is replaced by the default
    // layout for its channel count, so that swresample always gets a layout it can map.
    if (in.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&in) == 0)
        av_channel_layout_default(out, in.nb_channels);
    else
        av_channel_layout_copy(out, &in);
}

// SetPcmFormat checks against these two limits.
constexpr int kMaxPcmChannels = 8;
constexpr long kMaxPcmRate = 768000;

// --- Reading -------------------------------------------------------------

struct Reader {
    std::string path;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* dec = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* swr = nullptr;
    int stream = -1;

    // What the converter is set up for.
    int swrInRate = 0;
    AVSampleFormat swrInFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout swrInLayout{};
    int swrOutRate = 0;
    int swrOutChannels = 0;

    std::vector<int16_t> pending; // converted, not yet handed out
    // This is the index of the first sample not yet handed out. The consumed front part is erased
    // lazily: in Convert before the vector grows, or in Read once everything has been taken.
    size_t pendingPos = 0;
    // demuxDone: the file has no more packets and the decoder has been sent its flush.
    // decoderDone: the decoder reported its end. finished: the resampler has been drained once.
    bool demuxDone = false;
    bool decoderDone = false;
    bool finished = false;

    ~Reader()
    {
        // The free functions take a pointer to the pointer and do nothing for null. That is why a
        // Reader whose Open threw partway can still be destroyed.
        swr_free(&swr);
        av_channel_layout_uninit(&swrInLayout);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
    }

    void Open(const std::string& p)
    {
        path = p;
        t_lastAvError.clear();
        int r = avformat_open_input(&fmt, path.c_str(), nullptr, nullptr);
        if (r < 0)
            Fail("Cannot open " + path, r);
        r = avformat_find_stream_info(fmt, nullptr);
        if (r < 0)
            Fail("Cannot read " + path, r);
        const AVCodec* codec = nullptr;
        // FFmpeg picks the best audio stream and its decoder. A file with only video or cover art
        // stops here.
        stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream < 0 || !codec)
            throw CodecBoxError(path + " holds no audio stream that can be decoded");
        const AVCodecParameters* par = fmt->streams[stream]->codecpar;
        // Resampling needs both a rate and a channel count, so a stream that lacks either is
        // refused before any decoder is set up.
        if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0)
            throw CodecBoxError(path + " has an audio stream without a sample rate or channel count");
        dec = avcodec_alloc_context3(codec);
        pkt = av_packet_alloc();
        frame = av_frame_alloc();
        if (!dec || !pkt || !frame)
            throw CodecBoxError("Out of memory while opening " + path);
        r = avcodec_parameters_to_context(dec, par);
        if (r < 0)
            Fail("Cannot decode " + path, r);
        r = avcodec_open2(dec, codec, nullptr);
        if (r < 0)
            Fail("Cannot decode " + path, r);
        // Other streams (cover art, video) are never read.
        for (unsigned i = 0; i < fmt->nb_streams; ++i)
            if (int(i) != stream)
                fmt->streams[i]->discard = AVDISCARD_ALL;
    }

    const AVStream* Stream() const { return fmt->streams[stream]; }

    // The stream's own duration, in its time base, comes first; then the container's, in
    // AV_TIME_BASE units; 0 means unknown. For example, 441000 in a time base of 1/44100 gives
    // 10.0 s.
    double DurationSeconds() const
    {
        const AVStream* st = Stream();
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            return double(st->duration) * av_q2d(st->time_base);
        if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
            return double(fmt->duration) / AV_TIME_BASE;
        return 0.0;
    }

    void SetUpConverter(const AVFrame* f, int outRate, int outChannels)
    {
        AVChannelLayout inLayout{};
        LayoutOf(f->ch_layout, &inLayout);
        // The existing converter is kept only when the frame's rate, format and layout, and the
        // requested output, all match what it was built for.
        const bool same = swr && swrInRate == f->sample_rate && swrInFormat == f->format &&
                          av_channel_layout_compare(&swrInLayout, &inLayout) == 0 && swrOutRate == outRate &&
                          swrOutChannels == outChannels;
        if (same) {
            // inLayout belongs to this call. It must be uninit whenever it is not handed over to
            // swrInLayout.
            av_channel_layout_uninit(&inLayout);
            return;
        }
        // The stream changed its format: hand out what the old set-up still holds.
        if (swr)
            Drain();
        swr_free(&swr);
        av_channel_layout_uninit(&swrInLayout);
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, outChannels);
        int r = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, outRate, &inLayout,
                                    AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        if (r >= 0)
            r = swr_init(swr);
        if (r < 0) {
            av_channel_layout_uninit(&inLayout);
            Fail("Cannot convert the audio of " + path, r);
        }
        // The layout struct moves into swrInLayout, which from now on owns it and frees it on the
        // next rebuild or in the destructor.
        swrInLayout = inLayout;
        swrInRate = f->sample_rate;
        swrInFormat = AVSampleFormat(f->format);
        swrOutRate = outRate;
        swrOutChannels = outChannels;
    }

    // Runs `in` (null: flush) through the converter into `pending`.
    void Convert(const uint8_t** in, int inFrames)
    {
        // room is the most frames that inFrames input, plus whatever the converter still buffers,
        // can produce.
        const int room = swr_get_out_samples(swr, inFrames);
        if (room < 0)
            Fail("Cannot convert the audio of " + path, room);
        if (room == 0)
            return;
        // Drop what was handed out before growing the buffer.
        if (pendingPos > 0) {
            pending.erase(pending.begin(), pending.begin() + long(pendingPos));
            pendingPos = 0;
        }
        const size_t old = pending.size();
        // room frames each take swrOutChannels int16 values. For example, 1024 frames in stereo
        // reserve 2048 elements.
        pending.resize(old + size_t(room) * size_t(swrOutChannels));
        uint8_t* out = reinterpret_cast<uint8_t*>(pending.data() + old);
        const int got = swr_convert(swr, &out, room, in, inFrames);
        if (got < 0) {
            pending.resize(old);
            Fail("Cannot convert the audio of " + path, got);
        }
        // The vector shrinks back to what swr_convert actually produced.
        pending.resize(old + size_t(got) * size_t(swrOutChannels));
    }

    void Drain()
    {
        if (swr)
            Convert(nullptr, 0);
    }

    // Decodes until more samples are pending or the stream has ended.
    // False at the end.
    bool Pump(int outRate, int outChannels)
    {
        while (!decoderDone) {
            // A decoded frame is taken first if one is ready. EAGAIN means the decoder wants
            // another packet.
            int r = avcodec_receive_frame(dec, frame);
            if (r == 0) {
                SetUpConverter(frame, outRate, outChannels);
                Convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                av_frame_unref(frame);
                // This returns after one frame even if the converter held its samples back. Read
                // keeps calling until it has enough.
                return true;
            }
            if (r == AVERROR_EOF) {
                decoderDone = true;
                break;
            }
            if (r != AVERROR(EAGAIN))
                Fail("Error while decoding " + path, r);
            if (demuxDone) { // flushed, yet the decoder wants more: treat as the end
                decoderDone = true;
                break;
            }
            r = av_read_frame(fmt, pkt);
            if (r == AVERROR_EOF) {
                demuxDone = true;
                // A null packet starts the decoder's flush. The loop goes on, so the remaining
                // frames come out before AVERROR_EOF.
                r = avcodec_send_packet(dec, nullptr);
                if (r < 0 && r != AVERROR_EOF)
                    Fail("Error while decoding " + path, r);
                continue;
            }
            if (r < 0)
                Fail("Error while reading " + path, r);
            // Packets of other streams are marked for discarding, but any that still arrive are
            // skipped here.
            if (pkt->stream_index != stream) {
                av_packet_unref(pkt);
                continue;
            }
            // A damaged packet would only be half decoded: the file is broken.
            if (pkt->flags & AV_PKT_FLAG_CORRUPT) {
                av_packet_unref(pkt);
                throw CodecBoxError(path + " is damaged: a packet of its audio stream is incomplete");
            }
            r = avcodec_send_packet(dec, pkt);
            av_packet_unref(pkt);
            if (r < 0)
                Fail("Error while decoding " + path, r);
        }
        // Once the decoder has ended, the converter is drained exactly once. That call returns
        // true only if the drain left samples pending; every later call returns false.
        if (!finished) {
            finished = true;
            Drain();
            return pending.size() > pendingPos;
        }
        return false;
    }

    // Fills `out` with up to `frames` interleaved frames. Fewer come back only at the end of the
    // stream, and an empty `out` means the stream has ended. For example, 4096 frames in stereo
    // want 8192 samples.
    void Read(long frames, int outRate, int outChannels, std::vector<int16_t>& out)
    {
        const size_t want = size_t(frames) * size_t(outChannels);
        while (pending.size() - pendingPos < want && Pump(outRate, outChannels)) {
        }
        const size_t n = std::min(want, pending.size() - pendingPos);
        out.assign(pending.begin() + long(pendingPos), pending.begin() + long(pendingPos + n));
        pendingPos += n;
        // Once everything has been handed out, the buffer starts empty again rather than keeping a
        // consumed front part.
        if (pendingPos == pending.size()) {
            pending.clear();
            pendingPos = 0;
        }
    }
};

// --- Writing -------------------------------------------------------------

struct Writer {
    std::string path;
    AVFormatContext* oc = nullptr;
    AVCodecContext* enc = nullptr;
    AVStream* st = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    // OpenForWriting reads this to delete a file that was created but never got its header.
    bool fileCreated = false;
    bool headerWritten = false;
    int inChannels = 0;
    int64_t nextPts = 0;       // of the next frame, lead-in included, at the encoder's rate
    int64_t audioSamples = 0;  // of the source, at the encoder's rate
    AVPacket* held = nullptr;
    std::vector<int16_t> carry; // an incomplete frame of the last WriteSamples
    // This planar buffer, sized for convCapacity frames, holds converter output on its way into
    // the FIFO.
    uint8_t** convBuf = nullptr;
    int convCapacity = 0;

    ~Writer() { Release(); }

    void Release()
    {
        if (convBuf) {
            av_freep(&convBuf[0]);
            av_freep(&convBuf);
        }
        convCapacity = 0;
        av_audio_fifo_free(fifo);
        fifo = nullptr;
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        av_packet_free(&held);
        avcodec_free_context(&enc);
        // The output file is closed before the format context is freed. A writer that failed
        // partway releases whatever it had set up.
        if (oc) {
            if (oc->pb)
                avio_closep(&oc->pb);
            avformat_free_context(oc);
            oc = nullptr;
        }
    }

    void Open(const std::string& p, const WmaProfile& profile, int pcmRate, int pcmChannels)
    {
        path = p;
        inChannels = pcmChannels;
        t_lastAvError.clear();
        int r = avformat_alloc_output_context2(&oc, nullptr, "asf", path.c_str());
        if (r < 0 || !oc)
            Fail("Cannot set up an ASF file for " + path, r);
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
        if (!codec)
            throw CodecBoxError("This FFmpeg has no WMA version 2 encoder");
        st = avformat_new_stream(oc, nullptr);
        enc = avcodec_alloc_context3(codec);
        frame = av_frame_alloc();
        pkt = av_packet_alloc();
        held = av_packet_alloc();
        if (!st || !enc || !frame || !pkt || !held)
            throw CodecBoxError("Out of memory while creating " + path);

        // The encoder's first listed sample format is used, with planar float when it lists none.
        // The resampler is built to produce that format.
        enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        enc->sample_rate = profile.sampleRate;
        av_channel_layout_default(&enc->ch_layout, profile.channels);
        enc->bit_rate = profile.bitrate;
        enc->time_base = AVRational{1, profile.sampleRate};
        // Some containers want codec setup data in the file header rather than in the stream. This
        // flag asks the encoder to supply it there.
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        r = avcodec_open2(enc, codec, nullptr);
        if (r < 0)
            Fail("The WMA encoder refused profile " + std::to_string(profile.number) + " (" +
                     std::to_string(profile.sampleRate) + " Hz, " + ChannelText(profile.channels) + ", " +
                     std::to_string(profile.bitrate) + " bit/s)",
                 r);
        r = avcodec_parameters_from_context(st->codecpar, enc);
        if (r < 0)
            Fail("Cannot set up the WMA stream of " + path, r);
        st->time_base = enc->time_base;

        AVChannelLayout inLayout{};
        av_channel_layout_default(&inLayout, pcmChannels);
        // Incoming PCM is interleaved S16 at the PCM rate and channel count. It is converted to
        // the profile's rate and layout and to the encoder's sample format.
        r = swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &inLayout,
                                AV_SAMPLE_FMT_S16, pcmRate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        if (r >= 0)
            r = swr_init(swr);
        if (r < 0)
            Fail("Cannot convert " + std::to_string(pcmRate) + " Hz " + ChannelText(pcmChannels) +
                     " to the profile's format",
                 r);
        // The FIFO starts with room for two frames. av_audio_fifo_write grows it when more is
        // written.
        fifo = av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, std::max(enc->frame_size, 1) * 2);
        if (!fifo)
            throw CodecBoxError("Out of memory while creating " + path);
        // The lead-in silence goes into the FIFO before any audio, so it is encoded as the first
        // frame.
        PutLeadIn();
        // The lead-in's packet comes before time 0; ASF takes that (it lies
        // within the preroll), and the audio then starts at 0.
        oc->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;

        // The file on disk is created only after the encoder and converter are set up. A refused
        // profile therefore leaves no file behind.
        r = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (r < 0)
            Fail("Cannot create " + path, r);
        fileCreated = true;
        r = avformat_write_header(oc, nullptr);
        if (r < 0)
            Fail("Cannot write the header of " + path, r);
        headerWritten = true;
    }

    void EnsureConvCapacity(int frames)
    {
        // The buffer only grows, and its old contents are dropped when it does.
        if (frames <= convCapacity)
            return;
        if (convBuf) {
            av_freep(&convBuf[0]);
            av_freep(&convBuf);
        }
        convCapacity = 0;
        const int r = av_samples_alloc_array_and_samples(&convBuf, nullptr, enc->ch_layout.nb_channels, frames,
                                                         enc->sample_fmt, 0);
        if (r < 0)
            Fail("Out of memory while encoding " + path, r);
        convCapacity = frames;
    }

    // Runs `in` (null: flush) through the converter into the FIFO.
    void Convert(const int16_t* in, int frames)
    {
        const int room = swr_get_out_samples(swr, frames);
        if (room < 0)
            Fail("Cannot convert the audio for " + path, room);
        if (room == 0)
            return;
        EnsureConvCapacity(room);
        const uint8_t* src = reinterpret_cast<const uint8_t*>(in);
        // When `in` is null, no source is passed, and swr_convert hands out the samples it is
        // still holding.
        const int got = swr_convert(swr, convBuf, room, in ? &src : nullptr, frames);
        if (got < 0)
            Fail("Cannot convert the audio for " + path, got);
        if (got > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(convBuf), got) < got)
            throw CodecBoxError("Out of memory while encoding " + path);
        // Only converted source audio is counted here, never the lead-in or the silence used as
        // padding. Finish uses this count to cut the last packet.
        audioSamples += got;
    }

    void WritePackets()
    {
        while (true) {
            int r = avcodec_receive_packet(enc, pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0)
                Fail("Error while encoding " + path, r);
            // One packet is held back: the last one gets its duration cut
            // to the end of the real audio when the file is finished.
            if (held->data)
                WriteHeld();
            // The move leaves pkt empty for the next avcodec_receive_packet.
            av_packet_move_ref(held, pkt);
        }
    }

    void WriteHeld()
    {
        held->stream_index = st->index;
        // The muxer may change the stream's time base when the header is written, so timestamps
        // are rescaled from the encoder's time base on every packet.
        av_packet_rescale_ts(held, enc->time_base, st->time_base);
        const int r = av_interleaved_write_frame(oc, held);
        av_packet_unref(held);
        if (r < 0)
            Fail("Cannot write " + path, r);
    }

    // The decoder swallows the output of the first packet: a frame of
    // silence ahead of the audio keeps the audio's own first frame.
    void PutLeadIn()
    {
        // initial_padding is the encoder's delay in samples. An encoder that reports none gets no
        // lead-in.
        const int lead = enc->initial_padding;
        if (lead <= 0)
            return;
        uint8_t** silence = nullptr;
        int r = av_samples_alloc_array_and_samples(&silence, nullptr, enc->ch_layout.nb_channels, lead,
                                                   enc->sample_fmt, 0);
        if (r < 0)
            Fail("Out of memory while encoding " + path, r);
        av_samples_set_silence(silence, 0, lead, enc->ch_layout.nb_channels, enc->sample_fmt);
        r = av_audio_fifo_write(fifo, reinterpret_cast<void**>(silence), lead);
        av_freep(&silence[0]);
        av_freep(&silence);
        if (r < lead)
            throw CodecBoxError("Out of memory while encoding " + path);
    }

    // Encodes one frame from the FIFO: a full one, or at the end what is
    // left, filled up with silence where the codec needs whole frames.
    void EncodeFrame(int available)
    {
        // A frame_size of 0 means the encoder takes frames of any size, so all available samples
        // go in one frame.
        const int frameSize = enc->frame_size > 0 ? enc->frame_size : available;
        const bool smallLast = enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        const int take = std::min(available, frameSize);
        av_frame_unref(frame);
        // For example, with a frame size of 2048, 500 samples left, and no small-last-frame
        // capability, the frame holds 2048 samples: 500 real ones and 1548 of silence.
        frame->nb_samples = (take < frameSize && !smallLast) ? frameSize : take;
        frame->format = enc->sample_fmt;
        frame->sample_rate = enc->sample_rate;
        int r = av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        if (r >= 0)
            r = av_frame_get_buffer(frame, 0);
        if (r < 0)
            Fail("Out of memory while encoding " + path, r);
        if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), take) < take)
            throw CodecBoxError("Internal error while encoding " + path);
        if (frame->nb_samples > take)
            av_samples_set_silence(frame->data, take, frame->nb_samples - take, enc->ch_layout.nb_channels,
                                   enc->sample_fmt);
        frame->pts = nextPts;
        // nextPts moves ahead only by the real samples, not by the padding.
        nextPts += take;
        r = avcodec_send_frame(enc, frame);
        if (r < 0)
            Fail("Error while encoding " + path, r);
        WritePackets();
    }

    void EncodeFullFrames()
    {
        const int frameSize = std::max(enc->frame_size, 1);
        while (av_audio_fifo_size(fifo) >= frameSize)
            EncodeFrame(frameSize);
    }

    void Write(const int16_t* samples, size_t count)
    {
        if (count == 0)
            return;
        // A sample count that is not a whole number of frames keeps its
        // rest for the next call rather than shifting the channels.
        if (!carry.empty()) {
            // For example, with 2 channels, 1 sample carried and 5 given: 1 is taken to complete a
            // frame, which is converted; the remaining 4 make 2 frames with a rest of 0.
            const size_t need = size_t(inChannels) - carry.size();
            const size_t take = std::min(need, count);
            carry.insert(carry.end(), samples, samples + take);
            samples += take;
            count -= take;
            if (carry.size() < size_t(inChannels))
                return;
            Convert(carry.data(), 1);
            carry.clear();
        }
        const size_t frames = count / size_t(inChannels);
        const size_t rest = count % size_t(inChannels);
        // Convert in slices so that the conversion buffer stays small.
        constexpr size_t kSlice = 65536;
        // Each slice of at most 65536 frames is encoded right after conversion, so neither the
        // conversion buffer nor the FIFO grows with the size of the call.
        for (size_t done = 0; done < frames;) {
            const size_t n = std::min(kSlice, frames - done);
            Convert(samples + done * size_t(inChannels), int(n));
            EncodeFullFrames();
            done += n;
        }
        // Fewer than inChannels samples remain here. They wait for the next call.
        carry.assign(samples + frames * size_t(inChannels), samples + frames * size_t(inChannels) + rest);
    }

    // Flushes everything and writes the trailer.
    void Finish()
    {
        // Flushing the converter first, then the full frames, then the part-filled last frame,
        // makes sure every sample reaches the encoder before it is flushed.
        Convert(nullptr, 0);
        EncodeFullFrames();
        if (const int left = av_audio_fifo_size(fifo); left > 0)
            EncodeFrame(left);
        // A null frame tells the encoder to hand out its delayed packets. WritePackets then takes
        // them in.
        int r = avcodec_send_frame(enc, nullptr);
        if (r < 0 && r != AVERROR_EOF)
            Fail("Error while encoding " + path, r);
        WritePackets();
        if (held->data) {
            // The file's duration ends with the audio, not with the silence
            // that fills up its last frame.
            held->duration = std::max<int64_t>(1, audioSamples - held->pts);
            WriteHeld();
        }
        r = av_write_trailer(oc);
        if (r < 0)
            Fail("Cannot write " + path, r);
        // Closing the file also flushes the last buffered bytes, so a failed write shows up here.
        r = avio_closep(&oc->pb);
        if (r < 0)
            Fail("Cannot write " + path, r);
    }
};

std::string Trim(const std::string& s)
{
    // A string of nothing but spaces, tabs and line ends gives "".
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool ParseInt(const std::string& text, long long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be one base-10 number. Trailing characters fail, and errno catches
    // values too large for long long.
    return errno == 0 && end && *end == '\0';
}

bool IsReadableFile(const std::string& path)
{
    struct stat st {};
    // Only a regular file this process may read counts. A folder or an unreadable file is passed
    // over.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

} // namespace

struct CodecBox::Impl {
    std::vector<WmaProfile> profiles;
    // -1 means no profile is selected. The PCM defaults of 44100 Hz and 2 channels hold until
    // SetPcmFormat is called.
    int selected = -1; // index into profiles
    long pcmRate = 44100;
    long pcmChannels = 2;
    std::unique_ptr<Reader> reader;
    std::unique_ptr<Writer> writer;

    Reader& OpenReader()
    {
        if (!reader)
            throw CodecBoxError("No file is open for reading");
        return *reader;
    }
};

CodecBox::CodecBox() : d(std::make_unique<Impl>()) { SilenceFfmpeg(); }

CodecBox::~CodecBox()
{
    // A destructor must not throw. An error from finishing a writer is swallowed here.
    try {
        Close();
    } catch (...) {
        // Nobody is left to tell; the file stays as far as it got.
    }
}

void CodecBox::OpenForReading(const std::string& path)
{
    // The new reader is stored only after its Open succeeds. If Open throws, nothing stays open
    // and the Reader is freed.
    Close();
    auto r = std::make_unique<Reader>();
    r->Open(path);
    d->reader = std::move(r);
}

void CodecBox::Close()
{
    t_lastAvError.clear();
    d->reader.reset();
    if (d->writer) {
        // The writer is moved out before Finish. If Finish throws, `w` still frees it, and Impl is
        // left with no writer.
        std::unique_ptr<Writer> w = std::move(d->writer);
        w->Finish(); // the writer is released either way
    }
}

void CodecBox::OpenForWriting(const std::string& path)
{
    Close();
    if (d->selected < 0)
        throw CodecBoxError("No WMA profile is selected");
    auto w = std::make_unique<Writer>();
    try {
        w->Open(path, d->profiles[size_t(d->selected)], int(d->pcmRate), int(d->pcmChannels));
    } catch (...) {
        // A file that never got its header is of no use to anybody.
        const bool created = w->fileCreated;
        w.reset();
        if (created)
            ::unlink(path.c_str());
        throw;
    }
    d->writer = std::move(w);
}

void CodecBox::WriteSamples(const int16_t* samples, size_t count)
{
    if (!d->writer)
        throw CodecBoxError("No file is open for writing");
    // count is a number of int16 samples across all channels, not a number of frames.
    if (count && !samples)
        throw CodecBoxError("No samples to write");
    t_lastAvError.clear();
    d->writer->Write(samples, count);
}

void CodecBox::ReadSamples(long frames, std::vector<int16_t>& out)
{
    Reader& r = d->OpenReader();
    if (frames <= 0)
        throw CodecBoxError("The frame count to read must be positive");
    t_lastAvError.clear();
    r.Read(frames, int(d->pcmRate), int(d->pcmChannels), out);
}

void CodecBox::SetPcmFormat(long sampleRate, long channels)
{
    if (sampleRate <= 0 || sampleRate > kMaxPcmRate)
        throw CodecBoxError("Unsupported PCM sample rate " + std::to_string(sampleRate) + " Hz");
    if (channels <= 0 || channels > kMaxPcmChannels)
        throw CodecBoxError("Unsupported PCM channel count " + std::to_string(channels));
    // The writer's converter was built for the old format in Open. Setting the same values again
    // is allowed.
    if (d->writer && (sampleRate != d->pcmRate || channels != d->pcmChannels))
        throw CodecBoxError("The PCM format cannot change while a file is being written");
    d->pcmRate = sampleRate;
    d->pcmChannels = channels;
}

void CodecBox::LoadProfileFile(const std::string& path)
{
    // Each line holds a number, a sample rate, a channel count, a bitrate and a description. Blank
    // lines and lines starting with '#' are skipped. Any bad line throws before the loaded
    // profiles are changed.
    std::ifstream in(path);
    if (!in)
        throw CodecBoxError("Cannot open the profile file " + path + ": " + std::strerror(errno));
    std::vector<WmaProfile> loaded;
    std::string line;
    int lineNo = 0;
    auto bad = [&](const std::string& why) {
        throw CodecBoxError("Profile file " + path + ", line " + std::to_string(lineNo) + ": " + why);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        // number, rate, channels, bitrate, then the description to the end of the line.
        std::istringstream fields(trimmed);
        std::string f[4];
        for (auto& s : f)
            if (!(fields >> s))
                bad("expected a number, a sample rate, a channel count, a bitrate and a description");
        std::string description;
        // The description is everything after the fourth field, trimmed. It may contain spaces.
        std::getline(fields, description);
        description = Trim(description);
        if (description.empty())
            bad("the description is missing");
        long long v[4];
        static const char* const kNames[4] = {"profile number", "sample rate", "channel count", "bitrate"};
        for (int i = 0; i < 4; ++i)
            if (!ParseInt(f[i], v[i]))
                bad(std::string("the ") + kNames[i] + " \"" + f[i] + "\" is not a whole number");
        if (v[0] < 12 || v[0] > 55)
            bad("profile number " + f[0] + " is outside 12 to 55");
        if (v[1] < 1 || v[1] > 48000)
            bad("sample rate " + f[1] + " is outside 1 to 48000 Hz");
        if (v[2] < 1 || v[2] > 2)
            bad("channel count " + f[2] + " is neither 1 nor 2");
        if (v[3] < 1 || v[3] > 10000000)
            bad("bitrate " + f[3] + " is out of range");
        // Each number may appear once. The check runs over the profiles read so far.
        for (const auto& p : loaded)
            if (p.number == v[0])
                bad("profile " + f[0] + " is defined twice");
        loaded.push_back(WmaProfile{int(v[0]), int(v[1]), int(v[2]), int(v[3]), description});
    }
    if (in.bad())
        throw CodecBoxError("Cannot read the profile file " + path);
    if (loaded.empty())
        throw CodecBoxError("Profile file " + path + " holds no profiles");

    // Keep the selection when the new file still has that number.
    const int selectedNumber = d->selected >= 0 ? d->profiles[size_t(d->selected)].number : -1;
    d->profiles = std::move(loaded);
    d->selected = -1;
    for (size_t i = 0; i < d->profiles.size(); ++i)
        if (d->profiles[i].number == selectedNumber)
            d->selected = int(i);
}

long CodecBox::GetSampleCount()
{
    Reader& r = d->OpenReader();
    // The count is at the source's own sample rate, not the PCM rate, and is rounded. For example,
    // 10.0 s at 44100 Hz gives 441000.
    return long(r.DurationSeconds() * r.Stream()->codecpar->sample_rate + 0.5);
}

long CodecBox::GetChannels() { return d->OpenReader().Stream()->codecpar->ch_layout.nb_channels; }

// Seconds are rounded to the nearest millisecond. An unknown duration gives 0.
long CodecBox::GetDurationMs() { return long(d->OpenReader().DurationSeconds() * 1000.0 + 0.5); }

long CodecBox::GetSampleRate() { return d->OpenReader().Stream()->codecpar->sample_rate; }

bool CodecBox::IsOpen() { return d->reader || d->writer; }

void CodecBox::SelectProfile(long number)
{
    for (size_t i = 0; i < d->profiles.size(); ++i)
        if (d->profiles[i].number == number) {
            d->selected = int(i);
            return;
        }
    // The error names which case applies: no profiles loaded at all, or no profile with that
    // number.
    throw CodecBoxError(d->profiles.empty() ? "No WMA profiles are loaded"
                                            : "There is no WMA profile " + std::to_string(number));
}

std::string CodecBox::GetProfileDescription()
{
    if (d->selected < 0)
        throw CodecBoxError("No WMA profile is selected");
    return d->profiles[size_t(d->selected)].description;
}

const std::vector<WmaProfile>& CodecBox::Profiles() const { return d->profiles; }

std::string FindProgramFile(const std::string& name)
{
    char exe[4096];
    // readlink does not add a terminating null byte, so n is used as the length. One byte is left
    // spare in the buffer.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string dir(exe, size_t(n));
        const auto slash = dir.rfind('/');
        if (slash != std::string::npos) {
            // The first choice is the folder the running executable is in, then the share folder.
            // An empty string means the file was found in neither.
            const std::string candidate = dir.substr(0, slash + 1) + name;
            if (IsReadableFile(candidate))
                return candidate;
        }
    }
    const std::string installed = std::string(WAVORIN_SHARE_DIR) + "/" + name;
    if (IsReadableFile(installed))
        return installed;
    return "";
}
