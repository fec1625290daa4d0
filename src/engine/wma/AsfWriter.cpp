/*
 * Encodes interleaved signed 16-bit PCM into an ASF file with one WMA version 2 stream, through
 * FFmpeg. The constructor's Open sets up the muxer, the encoder, a resampler to the profile's
 * format and a FIFO. It also queues a lead-in of silence, hands the descriptor to the I/O context
 * and writes the header. Write splits input into whole frames, resamples them into the FIFO and
 * encodes every full encoder frame. WritePackets keeps the newest packet back in m_held so that
 * Finish can cut the last one's duration. Finish drains the resampler, the FIFO and the encoder,
 * then writes the trailer and closes the file.
 */
#include "engine/wma/AsfWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Files.h"

namespace {
// For example 1 gives "1 channel" and 6 gives "6 channels".
std::string ChannelText(int channels) { return channels == 1 ? "1 channel" : std::to_string(channels) + " channels"; }
} // namespace

AsfWriter::AsfWriter(const std::string& path, int fd, const WmaProfile& profile, int pcmRate, int pcmChannels)
    : m_path(path), m_fd(fd)
{
    try {
        Open(profile, pcmRate, pcmChannels);
    } catch (...) {
        // A file that never got its header is of no use to anybody.
        const bool created = m_fd >= 0 || m_io.HasFile();
        CloseFile();
        if (created)
            ::unlink(m_path.c_str());
        throw;
    }
}

AsfWriter::~AsfWriter() { CloseFile(); }

// The ASF muxer writes through our own I/O on the descriptor: FFmpeg's file
// protocol would truncate and follow links.
void AsfWriter::AttachFile()
{
    // With -1 the writer creates the file itself. This happens only after the encoder and
    // converter were set up, so an earlier failure leaves nothing to remove.
    if (m_fd < 0) {
        m_fd = CreateNewFile(m_path);
        if (m_fd < 0)
            throw CodecBoxError("Cannot create " + m_path + ": " + std::strerror(errno));
    }
    const int fd = m_fd;
    m_fd = -1; // the I/O context's from now on, even when attaching fails
    if (m_io.Attach(m_oc.get(), fd) < 0)
        throw CodecBoxError("Out of memory while creating " + m_path);
}

// Frees the I/O context and closes the descriptor; safe to call twice.
void AsfWriter::CloseFile()
{
    m_io.Release();
    m_oc.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void AsfWriter::Open(const WmaProfile& profile, int pcmRate, int pcmChannels)
{
    m_inChannels = pcmChannels;
    ffmpeg::ClearLastError();
    AVFormatContext* oc = nullptr;
    // The muxer is picked by the name "asf". No file is opened here; the output goes through
    // AttachFile later.
    int r = avformat_alloc_output_context2(&oc, nullptr, "asf", m_path.c_str());
    if (r < 0 || !oc)
        ffmpeg::Fail("Cannot set up an ASF file for " + m_path, r);
    m_oc.reset(oc);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!codec)
        throw CodecBoxError("This FFmpeg has no WMA version 2 encoder");
    m_st = avformat_new_stream(oc, nullptr);
    m_enc.reset(avcodec_alloc_context3(codec));
    m_frame.reset(av_frame_alloc());
    m_pkt.reset(av_packet_alloc());
    m_held.reset(av_packet_alloc());
    if (!m_st || !m_enc || !m_frame || !m_pkt || !m_held)
        throw CodecBoxError("Out of memory while creating " + m_path);

    AVCodecContext* enc = m_enc.get();
    // Uses the first sample format the encoder lists, or planar float when it lists none.
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = profile.sampleRate;
    av_channel_layout_default(&enc->ch_layout, profile.channels);
    enc->bit_rate = profile.bitrate;
    enc->time_base = AVRational{1, profile.sampleRate};
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(enc, codec, nullptr);
    if (r < 0)
        ffmpeg::Fail("The WMA encoder refused profile " + std::to_string(profile.number) + " (" +
                         std::to_string(profile.sampleRate) + " Hz, " + ChannelText(profile.channels) + ", " +
                         std::to_string(profile.bitrate) + " bit/s)",
                     r);
    r = avcodec_parameters_from_context(m_st->codecpar, enc);
    if (r < 0)
        ffmpeg::Fail("Cannot set up the WMA stream of " + m_path, r);
    m_st->time_base = enc->time_base;

    ffmpeg::Layout inLayout;
    ffmpeg::Layout::Default(inLayout, pcmChannels);
    SwrContext* swr = nullptr;
    // Converts the caller's rate and channel count, as interleaved S16, to the profile's rate,
    // layout and sample format; for example 44100 Hz stereo to a 32000 Hz mono profile.
    r = swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, inLayout.get(), AV_SAMPLE_FMT_S16,
                            pcmRate, 0, nullptr);
    // Stored before r is checked, so a context that was allocated but failed to initialise is
    // still freed.
    m_swr.reset(swr);
    if (r >= 0)
        r = swr_init(swr);
    if (r < 0)
        ffmpeg::Fail("Cannot convert " + std::to_string(pcmRate) + " Hz " + ChannelText(pcmChannels) +
                         " to the profile's format",
                     r);
    // Starts with room for two encoder frames, or two samples when the frame size is 0;
    // av_audio_fifo_write grows the FIFO as needed.
    m_fifo.reset(av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, std::max(enc->frame_size, 1) * 2));
    if (!m_fifo)
        throw CodecBoxError("Out of memory while creating " + m_path);
    // The silence goes into the FIFO before any audio, so it takes the first timestamps of
    // m_nextPts.
    PutLeadIn();
    // The lead-in's packet comes before time 0; ASF takes that (it lies
    // within the preroll), and the audio then starts at 0.
    oc->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;

    AttachFile();
    // The muxer may change m_st->time_base here, which is why WriteHeld rescales each packet.
    r = avformat_write_header(oc, nullptr);
    if (r < 0)
        ffmpeg::Fail("Cannot write the header of " + m_path, r);
}

// Runs `in` (null: flush) through the converter into the FIFO.
void AsfWriter::Convert(const int16_t* in, int frames)
{
    // An upper bound on the output for `frames` inputs plus what the resampler still holds; when
    // flushing with 0 frames it covers only the held samples.
    const int room = swr_get_out_samples(m_swr.get(), frames);
    if (room < 0)
        ffmpeg::Fail("Cannot convert the audio for " + m_path, room);
    if (room == 0)
        return;
    // m_conv only ever grows and is reused across calls.
    if (room > m_conv.Frames()) {
        const int r = m_conv.Allocate(m_enc->ch_layout.nb_channels, room, m_enc->sample_fmt);
        if (r < 0)
            ffmpeg::Fail("Out of memory while encoding " + m_path, r);
    }
    const uint8_t* src = reinterpret_cast<const uint8_t*>(in);
    // A null source drains the resampler's buffered samples.
    const int got = swr_convert(m_swr.get(), m_conv.data(), room, in ? &src : nullptr, frames);
    if (got < 0)
        ffmpeg::Fail("Cannot convert the audio for " + m_path, got);
    if (got > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(m_conv.data()), got) < got)
        throw CodecBoxError("Out of memory while encoding " + m_path);
    // Counts converted source audio only, never the lead-in, so Finish can find where the real
    // audio ends.
    m_audioSamples += got;
}

void AsfWriter::WritePackets()
{
    while (true) {
        const int r = avcodec_receive_packet(m_enc.get(), m_pkt.get());
        // EAGAIN means the encoder wants more input; EOF comes after the flush in Finish.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0)
            ffmpeg::Fail("Error while encoding " + m_path, r);
        // One packet is held back: the last one gets its duration cut to the
        // end of the real audio when the file is finished.
        if (m_held->data)
            WriteHeld();
        av_packet_move_ref(m_held.get(), m_pkt.get());
    }
}

void AsfWriter::WriteHeld()
{
    AVPacket* held = m_held.get();
    held->stream_index = m_st->index;
    // Packets carry encoder time-base timestamps; the stream's time base may differ after the
    // header was written.
    av_packet_rescale_ts(held, m_enc->time_base, m_st->time_base);
    const int r = av_interleaved_write_frame(m_oc.get(), held);
    av_packet_unref(held);
    if (r < 0)
        ffmpeg::Fail("Cannot write " + m_path, r);
}

// The decoder swallows the output of the first packet: a frame of silence
// ahead of the audio keeps the audio's own first frame.
void AsfWriter::PutLeadIn()
{
    // initial_padding is the encoder's delay in samples; an encoder without one gets no lead-in.
    const int lead = m_enc->initial_padding;
    if (lead <= 0)
        return;
    ffmpeg::SampleBuffers silence;
    int r = silence.Allocate(m_enc->ch_layout.nb_channels, lead, m_enc->sample_fmt);
    if (r < 0)
        ffmpeg::Fail("Out of memory while encoding " + m_path, r);
    av_samples_set_silence(silence.data(), 0, lead, m_enc->ch_layout.nb_channels, m_enc->sample_fmt);
    r = av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(silence.data()), lead);
    if (r < lead)
        throw CodecBoxError("Out of memory while encoding " + m_path);
}

// Encodes one frame from the FIFO: a full one, or at the end what is left,
// filled up with silence where the codec needs whole frames.
void AsfWriter::EncodeFrame(int available)
{
    AVCodecContext* enc = m_enc.get();
    AVFrame* frame = m_frame.get();
    // A frame size of 0 means the encoder takes any size, so a frame holds everything available.
    const int frameSize = enc->frame_size > 0 ? enc->frame_size : available;
    const bool smallLast = enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    const int take = std::min(available, frameSize);
    av_frame_unref(frame);
    // For example, with a frame size of 2048, 500 samples left and no small-last-frame capability,
    // the frame holds 2048 samples, 1548 of them silence.
    frame->nb_samples = (take < frameSize && !smallLast) ? frameSize : take;
    frame->format = enc->sample_fmt;
    frame->sample_rate = enc->sample_rate;
    int r = av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    if (r >= 0)
        r = av_frame_get_buffer(frame, 0);
    if (r < 0)
        ffmpeg::Fail("Out of memory while encoding " + m_path, r);
    if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), take) < take)
        throw CodecBoxError("Internal error while encoding " + m_path);
    if (frame->nb_samples > take)
        av_samples_set_silence(frame->data, take, frame->nb_samples - take, enc->ch_layout.nb_channels,
                               enc->sample_fmt);
    frame->pts = m_nextPts;
    // Advances by the samples taken from the FIFO, not by the padded size; padding only ever
    // happens on the last frame.
    m_nextPts += take;
    r = avcodec_send_frame(enc, frame);
    if (r < 0)
        ffmpeg::Fail("Error while encoding " + m_path, r);
    WritePackets();
}

void AsfWriter::EncodeFullFrames()
{
    // At least 1, so an encoder that takes any size encodes whatever is buffered.
    const int frameSize = std::max(m_enc->frame_size, 1);
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize)
        EncodeFrame(frameSize);
}

void AsfWriter::Write(const int16_t* samples, size_t count)
{
    if (count == 0)
        return;
    const size_t channels = size_t(m_inChannels);
    // A sample count that is not a whole number of frames keeps its rest for
    // the next call rather than shifting the channels.
    if (!m_carry.empty()) {
        // Completes the frame held over from the last call; for example, in stereo with one sample
        // carried, one sample is taken.
        const size_t take = std::min(channels - m_carry.size(), count);
        m_carry.insert(m_carry.end(), samples, samples + take);
        samples += take;
        count -= take;
        if (m_carry.size() < channels)
            return;
        // The completed frame is converted before the rest of this call's samples, so the channel
        // order and time order stay intact.
        Convert(m_carry.data(), 1);
        m_carry.clear();
    }
    const size_t frames = count / channels;
    const size_t rest = count % channels;
    // Convert in slices so that the conversion buffer stays small.
    constexpr size_t kSlice = 65536;
    // For example, 200000 frames are converted as 65536, 65536, 65536 and 3392.
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(kSlice, frames - done);
        Convert(samples + done * channels, int(n));
        EncodeFullFrames();
        done += n;
    }
    // Fewer than `channels` samples are kept, or none, which empties the carry.
    m_carry.assign(samples + frames * channels, samples + frames * channels + rest);
}

void AsfWriter::Finish()
{
    // Drains the resampler first so its buffered tail reaches the FIFO before the last frames are
    // encoded.
    Convert(nullptr, 0);
    EncodeFullFrames();
    if (const int left = av_audio_fifo_size(m_fifo.get()); left > 0)
        EncodeFrame(left);
    int r = avcodec_send_frame(m_enc.get(), nullptr);
    // EOF is accepted: it means the encoder is already draining.
    if (r < 0 && r != AVERROR_EOF)
        ffmpeg::Fail("Error while encoding " + m_path, r);
    WritePackets();
    if (m_held->data) {
        // The file's duration ends with the audio, not with the silence that
        // fills up its last frame.
        m_held->duration = std::max<int64_t>(1, m_audioSamples - m_held->pts);
        WriteHeld();
    }
    r = av_write_trailer(m_oc.get());
    if (r < 0)
        ffmpeg::Fail("Cannot write " + m_path, r);
    // The close result is checked only after m_oc is freed, so the format context goes away even
    // when closing fails.
    r = m_io.Close();
    m_oc.reset();
    if (r < 0)
        ffmpeg::Fail("Cannot write " + m_path, r);
}

void RefreshAsfFileSize(const std::string& path)
{
    // The 16-byte identifier that the object walk below looks for.
    static const unsigned char kFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                          0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    // A file that cannot be opened for update is left alone without an error.
    if (!f)
        return;
    // Reads a little-endian 64-bit value.
    auto le64 = [](const unsigned char* p) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    };
    // The top-level header object is 30 bytes, with its total size at offset 16; its first
    // sub-object starts at offset 30.
    unsigned char head[30];
    if (std::fread(head, 1, sizeof head, f) == sizeof head && std::fseek(f, 0, SEEK_END) == 0) {
        const long fileSize = std::ftell(f);
        const uint64_t headerSize = le64(head + 16);
        uint64_t pos = 30;
        // Walks the header's sub-objects, each with a 24-byte header (16-byte identifier, then
        // 8-byte size). The walk stays inside both the header size and the file.
        while (fileSize > 0 && pos + 24 <= headerSize && pos + 24 <= uint64_t(fileSize)) {
            unsigned char obj[24];
            if (std::fseek(f, long(pos), SEEK_SET) != 0 || std::fread(obj, 1, 24, f) != 24)
                break;
            const uint64_t objSize = le64(obj + 16);
            // A size below 24 would not move past the object's own header, so the walk stops.
            if (objSize < 24)
                break;
            if (std::memcmp(obj, kFilePropertiesGuid, 16) == 0) {
                unsigned char size[8];
                for (int i = 0; i < 8; ++i)
                    size[i] = static_cast<unsigned char>(uint64_t(fileSize) >> (8 * i));
                // The file size field lies 16 bytes into the object's data, after its 24-byte
                // header, and is written as 8 little-endian bytes.
                if (std::fseek(f, long(pos + 24 + 16), SEEK_SET) == 0)
                    std::fwrite(size, 1, sizeof size, f);
                break;
            }
            pos += objSize;
        }
    }
    std::fclose(f);
}
