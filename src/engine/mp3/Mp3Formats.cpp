/*
 * Gives MP3 as a source decoded by mpg123 and as an output encoded by LAME through BladeEncoder.
 * Every FormatStates holds one Mp3State whose mpg123 handle is reused from file to file. Mp3Stream
 * opens a path on that handle and closes it again when the stream is finished or destroyed.
 * Mp3SourceFormat probes rate, channels, length and tags, and Mp3Decoder reads signed 32-bit
 * blocks during conversion. On the output side, Mp3OutputFormat::Shape settles the output channels
 * and rate first. Mp3Encoder then splits interleaved samples into float channels, writes the
 * encoded bytes, and on Finish flushes, closes the file and patches its information header.
 */
#include "engine/mp3/Mp3Formats.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <unistd.h>
#include <mpg123.h>
#include <utility>
#include <vector>

#include "base/Platform.h"
#include "base/Strings.h"
#include "engine/ConvJob.h"
#include "engine/EngineObjects.h"
#include "engine/Formats.h"
#include "engine/Pipeline.h"
#include "engine/ProbeContext.h"
#include "engine/mp3/BladeEncoder.h"
#include "tags/TagWriter.h"

// Picks the lowest MP3 rate at or above the source rate: 44100 stays 44100, 37800 becomes 44100,
// and anything above 48000, such as 96000, falls to 48000.
uint32_t AutoSampleRate(uint32_t sourceRate)
{
    static constexpr uint32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (uint32_t r : kRates)
        if (r >= sourceRate)
            return r;
    return kRates[std::size(kRates) - 1];
}

// A mono output is always MONO. Otherwise lameChannel 2 selects stereo, 4 dual channel, and every
// other value joint stereo.
int Mp3EncoderMode(int outputChannels, int lameChannel)
{
    if (outputChannels == 1)
        return BE_MP3_MODE_MONO;
    switch (lameChannel) {
    case 2:
        return BE_MP3_MODE_STEREO;
    case 4:
        return BE_MP3_MODE_DUALCHANNEL;
    default:
        return BE_MP3_MODE_JSTEREO;
    }
}

namespace {

// Each engine and each list reading keeps one decoder handle from file to file.
struct Mp3State : FormatState {
    Mp3HandlePtr handle = NewQuietMp3Handle();
};

// A file open on a handle that is kept from file to file: closed however the
// code that opened it is left, so the next file finds the handle clean.
class Mp3Stream {
public:
    Mp3Stream(mpg123_handle* h, const std::string& path)
        : m_handle(h), m_open(h && mpg123_open(h, path.c_str()) == MPG123_OK)
    {
    }
    ~Mp3Stream() { Close(); }
    // The moved-from stream loses its handle, so its destructor cannot close the file that the new
    // owner is reading.
    Mp3Stream(Mp3Stream&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)), m_open(other.m_open) {}
    Mp3Stream(const Mp3Stream&) = delete;
    Mp3Stream& operator=(const Mp3Stream&) = delete;
    Mp3Stream& operator=(Mp3Stream&&) = delete;

    bool IsOpen() const { return m_open; }
    mpg123_handle* Handle() const { return m_handle; }
    // Nulling the handle makes a second call, including the one in the destructor, do nothing.
    void Close()
    {
        if (m_handle)
            mpg123_close(m_handle);
        m_handle = nullptr;
        m_open = false;
    }

private:
    mpg123_handle* m_handle;
    bool m_open;
};

class Mp3Decoder : public Decoder {
public:
    explicit Mp3Decoder(Mp3Stream stream) : m_stream(std::move(stream)) {}

    // Null after logging why mpg123 cannot decode the source.
    static std::unique_ptr<Mp3Decoder> Open(PipelineRun& run)
    {
        const CConversionTask& t = run.Task();
        ConvJob& job = run.Job();
        mpg123_handle* h = Mp3Handle(run.Engine().formats);
        if (!h) {
            job.PostError("Trouble with mpg123: no decoder");
            return nullptr;
        }
        // Clearing every accepted format first means mpg123 may output only the task's rate and
        // channels, as signed 32-bit samples.
        mpg123_format_none(h);
        if (mpg123_format(h, t.m_sourceRate, t.m_sourceChannels, MPG123_ENC_SIGNED_32) != MPG123_OK ||
            mpg123_format_support(h, t.m_sourceRate, MPG123_ENC_SIGNED_32) == 0) {
            job.PostError("Invalid Format!");
            return nullptr;
        }
        // From here on, an early return closes the file on the shared handle through the stream's
        // destructor.
        Mp3Stream stream(h, t.m_sourcePath);
        if (!stream.IsOpen()) {
            job.PostError(StrFormat("Trouble with mpg123: %s", mpg123_strerror(h)));
            return nullptr;
        }
        // A stream mpg123 cannot make sense of at its start fails the file,
        // rather than passing for an empty one.
        long rate = 0;
        int channels = 0, encoding = 0;
        const int format = mpg123_getformat(h, &rate, &channels, &encoding);
        // MPG123_DONE is accepted alongside MPG123_OK, so a stream that simply has no frames is
        // not treated as an error.
        if (format != MPG123_OK && format != MPG123_DONE) {
            job.PostError(StrFormat("Trouble with mpg123: %s", mpg123_strerror(h)));
            return nullptr;
        }
        auto decoder = std::make_unique<Mp3Decoder>(std::move(stream));
        // mpg123 reports its block in bytes, and each sample takes 4 bytes.
        decoder->m_block = uint32_t(mpg123_outblock(h) / 4);
        long accurate = 0;
        // The length counts as exact only when mpg123 reports MPG123_ACCURATE as set.
        decoder->m_exact = mpg123_getstate(h, MPG123_ACCURATE, &accurate, nullptr) == MPG123_OK && accurate != 0;
        return decoder;
    }

    uint32_t BlockSamples() const override { return m_block; }
    bool Read(int32_t* out, uint32_t& count) override
    {
        size_t done = 0;
        mpg123_handle* h = m_stream.Handle();
        // A return of MPG123_OK keeps reading. Any other negative code, such as MPG123_DONE,
        // returns false and ends the stream after delivering the samples just read.
        const int ret = mpg123_read(h, reinterpret_cast<unsigned char*>(out), size_t(m_block) * 4, &done);
        count = uint32_t(done / 4);
        // An error, unlike the stream's end, must not pass for a short file.
        if (ret == MPG123_ERR || ret > 0)
            throw std::runtime_error(std::string("Trouble with mpg123: ") + mpg123_strerror(h));
        return ret == MPG123_OK;
    }
    bool LengthIsExact() const override { return m_exact; }
    // mpg123 synthesises in floating point and hands out all 32 bits.
    int SampleBits() const override { return 0; }
    bool Lossless() const override { return false; }
    void Finish() override { m_stream.Close(); }

private:
    Mp3Stream m_stream;
    uint32_t m_block = 0;
    bool m_exact = false;
};

class Mp3Encoder : public Encoder {
public:
    ~Mp3Encoder() override
    {
        if (m_out)
            std::fclose(m_out);
    }

    // Null after logging why and stopping the batch.
    static std::unique_ptr<Mp3Encoder> Open(PipelineRun& run)
    {
        const CConversionTask& t = run.Task();
        BeConfig config;
        config.dwSampleRate = uint32_t(t.m_outputRate);
        config.nMode = Mp3EncoderMode(t.m_outputChannels, t.m_encoder.mp3ChannelMode);
        config.dwBitrate = uint32_t(t.m_encoder.mp3Bitrate);
        switch (t.m_encoder.mp3Mode) {
        // Each mode stores quality in the low byte and 255 minus it in the high byte: 253 pairs
        // with 2 and 252 with 3. All modes except plain CBR let frames share the bit reservoir.
        case Mp3Mode::Cbr: // the fast default: quality 9, every frame on its own
            break;
        case Mp3Mode::CbrHq:
            config.nQuality = 253 * 256 + 2;
            config.bNoRes = false;
            break;
        case Mp3Mode::Abr:
            config.bEnableVBR = true;
            config.nVbrMethod = kVbrMethodAbr;
            // The setting is in kbps and the config wants bits per second: 128 becomes 128000.
            config.dwVbrAbr_bps = uint32_t(t.m_encoder.mp3Bitrate) * 1000;
            config.nQuality = 252 * 256 + 3;
            config.bNoRes = false;
            break;
        case Mp3Mode::Vbr:
            config.bEnableVBR = true;
            config.nVBRQuality = std::clamp(t.m_encoder.mp3VbrLevel, 0, 9);
            config.nQuality = 252 * 256 + 3;
            config.bNoRes = false;
            break;
        }

        auto e = std::unique_ptr<Mp3Encoder>(new Mp3Encoder(run));
        // Takes ownership of the output descriptor. If fdopen fails, the descriptor is closed here
        // and no FILE is ever opened.
        const int fd = run.TakeOutputFd();
        e->m_out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!e->m_out) {
            if (fd >= 0)
                ::close(fd);
            run.Fail(StrFormat("Error creating file %s", t.m_outputPath.c_str()));
            return nullptr;
        }
        unsigned long samplesPerChunk = 0, bufferSize = 0;
        const unsigned long r = e->m_encoder.beInitStream(config, &samplesPerChunk, &bufferSize);
        if (r != BE_ERR_SUCCESS) {
            run.Fail(StrFormat("Error opening encoding stream (%lu)", r));
            e->m_encoder.beCloseStream();
            return nullptr;
        }
        // The buffers follow the mode the encoder actually opened. A stereo chunk of 2304 samples
        // gives 1152 per channel, while mono puts the whole chunk in m_left.
        e->m_stereo = e->m_encoder.OpenedChannels() == 2;
        e->m_block = uint32_t(samplesPerChunk);
        e->m_outBuf.resize(bufferSize);
        e->m_left.resize(e->m_stereo ? samplesPerChunk / 2 : samplesPerChunk);
        e->m_right.resize(e->m_stereo ? samplesPerChunk / 2 : 0);
        return e;
    }

    uint32_t BlockSamples() const override { return m_block; }
    // LAME takes floating point: it gets every bit, never a dithered 16.
    int SampleBits() const override { return 32; }

    void Encode(const int32_t* samples, uint32_t n) override
    {
        // A full-scale 32-bit sample, 2147483647, becomes about 32768.0.
        constexpr float kScale = 1.52587890625e-05f; // 2^-16: back to the 16-bit scale
        unsigned long perChannel = n;
        // Expects n to be no larger than the block, because the channel buffers are sized for
        // exactly one chunk.
        if (m_stereo) {
            perChannel = n / 2;
            for (unsigned long i = 0; i < perChannel; ++i) {
                m_left[i] = float(samples[2 * i]) * kScale;
                m_right[i] = float(samples[2 * i + 1]) * kScale;
            }
        } else {
            for (uint32_t i = 0; i < n; ++i)
                m_left[i] = float(samples[i]) * kScale;
        }
        unsigned long outBytes = 0;
        const unsigned long r = m_encoder.beEncodeChunkFloatS16NI(
            perChannel, m_left.data(), m_stereo ? m_right.data() : nullptr, m_outBuf.data(), &outBytes);
        // After a failure, outBytes is left at 0 by the encode call, so the WriteOut below writes
        // nothing.
        if (r != BE_ERR_SUCCESS) {
            m_encoder.beCloseStream();
            m_streamOpen = false;
            m_run.Fail(StrFormat("beEncodeChunk() failed (%lu)", r));
        }
        WriteOut(outBytes);
    }

    void Finish() override
    {
        // A failed chunk has already closed the stream; there is nothing to flush.
        if (m_streamOpen) {
            unsigned long outBytes = 0;
            const unsigned long r = m_encoder.beDeinitStream(m_outBuf.data(), &outBytes);
            if (r != BE_ERR_SUCCESS) {
                m_encoder.beCloseStream();
                m_run.Fail(StrFormat("beExitStream failed (%lu)", r));
            }
            if (outBytes != 0)
                WriteOut(outBytes);
        }
        // The output FILE is closed before the information header is written, so everything
        // buffered is in the file when beWriteInfoTag reopens it by path.
        m_encoder.beCloseStream();
        const bool closed = std::fclose(m_out) == 0;
        m_out = nullptr;
        // The close error is reported only while the job is still running.
        if (!closed && m_run.Job().Running())
            m_run.Fail("Output file write error");
        // Without its information header the file's length and gapless
        // values are wrong: that is a failed file, not a finished one.
        if (m_encoder.beWriteInfoTag(m_run.Task().m_outputPath) != BE_ERR_SUCCESS && m_run.Job().Running())
            m_run.Fail("Output file write error: the information header could not be written");
    }

private:
    explicit Mp3Encoder(PipelineRun& run) : m_run(run) {}

    void WriteOut(unsigned long bytes)
    {
        if (std::fwrite(m_outBuf.data(), 1, bytes, m_out) != bytes)
            m_run.Fail("Output file write error");
    }

    PipelineRun& m_run;
    std::FILE* m_out = nullptr;
    BladeEncoder m_encoder;
    bool m_stereo = false;
    bool m_streamOpen = true;
    uint32_t m_block = 0;
    std::vector<unsigned char> m_outBuf;
    std::vector<float> m_left, m_right;
};

class Mp3SourceFormat : public SourceFormat {
public:
    AudioFormat Format() const override { return AudioFormat::Mp3; }
    const char* TypeName() const override { return "MP3"; }

    // Uses the probing context's shared handle, so the stream must be closed before returning.
    SourceDetails ReadDetails(ProbeContext& ctx, const std::string& path) const override
    {
        SourceDetails d;
        mpg123_handle* h = Mp3Handle(ctx.formats);
        Mp3Stream stream(h, path);
        if (stream.IsOpen()) {
            long rate = 0;
            int channels = 0, encoding = 0;
            if (mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK) {
                // Unknown length (an error code) counts as no samples, not as a huge count.
                const off_t frames = mpg123_length(h);
                // Counts samples over all channels. For example, 441000 frames in stereo gives
                // 882000, and at 44100 Hz the duration below comes to 10 s.
                d.totalSamples = frames > 0 && channels > 0 ? uint64_t(frames) * uint64_t(channels) : 0;
                d.channels = uint32_t(channels);
                d.sampleRate = uint32_t(rate);
                d.duration = rate > 0 && channels > 0 ? double(d.totalSamples) / (double(rate) * channels) : 0.0;
                d.streamOk = true;
            }
        }
        if (!d.streamOk) {
            // With no handle there is no handle error to read, so the generic library message is
            // used instead.
            const char* why = h ? mpg123_strerror(h) : mpg123_plain_strerror(0);
            ctx.platform.Message(StrFormat("Trouble with mpg123: %s", why), MsgIcon::Error);
        }
        // Closes the file before the tags are read, leaving the shared handle clean for the next
        // file.
        stream.Close();
        // The tags are shown even when the stream cannot be read.
        d.tags = ReadMpegFileTags(path);
        return d;
    }

    std::unique_ptr<Decoder> OpenDecoder(PipelineRun& run) const override { return Mp3Decoder::Open(run); }
};

class Mp3OutputFormat : public OutputFormat {
public:
    AudioFormat Format() const override { return AudioFormat::Mp3; }
    const char* Extension() const override { return "mp3"; }
    void Shape(CConversionTask& t) const override
    {
        const EncoderChoice& c = t.m_encoder;
        // Automatic keeps mono as mono and folds anything wider to two channels, so a six-channel
        // source gives 2. Setting 1 forces mono, and every other value forces stereo.
        switch (c.mp3ChannelMode) {
        case 0: // automatic: mono stays mono, more than two become two
            t.m_outputChannels = t.m_sourceChannels < 2 ? t.m_sourceChannels : 2;
            break;
        case 1:
            t.m_outputChannels = 1;
            break;
        default:
            t.m_outputChannels = 2;
            break;
        }
        // An explicit rate wins. Otherwise the rate is derived from the source, with a negative
        // source rate treated as 0, which gives 8000.
        t.m_outputRate = c.mp3Rate > 0 ? c.mp3Rate : int(AutoSampleRate(uint32_t(std::max(0, t.m_sourceRate))));
    }
    std::unique_ptr<Encoder> OpenEncoder(PipelineRun& run) const override { return Mp3Encoder::Open(run); }
    bool WriteTags(const CConversionTask& task, const TagBundle* all, TagCount* written) const override
    {
        return WriteMp3Tags(task.m_outputPath, task.m_sourceTags, task.m_tags, all, written);
    }
    bool CountTags(const std::string& path, TagCount& count) const override { return CountMp3Tags(path, count); }
    bool TakesId3v2Frames() const override { return true; }
    // mpg123 reads the LAME information header without parsing the tags.
    double HeaderSeconds(const std::string& path) const override
    {
        // Opens a fresh handle rather than the shared one, and returns -1 when the length cannot
        // be read. For example, 441000 frames at 44100 Hz gives 10 s.
        const Mp3HandlePtr handle = NewQuietMp3Handle();
        mpg123_handle* h = handle.get();
        const Mp3Stream stream(h, path);
        double seconds = -1;
        long rate = 0;
        int channels = 0, encoding = 0;
        if (stream.IsOpen() && mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK && rate > 0) {
            const off_t frames = mpg123_length(h);
            if (frames > 0)
                seconds = double(frames) / double(rate);
        }
        return seconds;
    }
    // An untagged source gives an untagged output: a kept partial file still gets the encoded-by frame.
    void MarkAsOurs(const std::string& path) const override { AddMp3EncodedBy(path); }
    // MPEG-1 layer III frames hold 1152 samples, MPEG-2 and 2.5 (24 kHz and below) 576.
    uint32_t FrameSamples(int rate) const override { return rate > 24000 ? 1152 : 576; }
};

} // namespace

// Returns the handle held by the Mp3State of the given FormatStates.
mpg123_handle* Mp3Handle(FormatStates& states) { return states.Get<Mp3State>().handle.get(); }

// A single static instance serves every caller.
const SourceFormat& Mp3Source()
{
    static const Mp3SourceFormat format;
    return format;
}

// A single static instance serves every caller.
const OutputFormat& Mp3Output()
{
    static const Mp3OutputFormat format;
    return format;
}
