// The WMA decoding and encoding stages: they move samples between the rings
// and the WMA component, 16-bit samples on its side, the top half of 32-bit
// slots on ours.

#include "engine/wma/WmaFormats.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/ConversionTask.h"
#include "engine/EngineObjects.h"
#include "engine/Formats.h"
#include "engine/Pipeline.h"
#include "engine/ProbeContext.h"
#include "engine/ffmpeg/AudioReader.h"
#include "engine/wma/AsfWriter.h"
#include "engine/wma/CodecBox.h"
#include "tags/TagWriter.h"

namespace {

constexpr long kDecodeFrames = 128;

// Each engine keeps a reader and a writer (with its loaded profiles); a list
// reading uses only the reader.
struct WmaState : FormatState {
    CodecBox reader;
    CodecBox writer;
};

void CloseQuietly(CodecBox& box)
{
    try {
        if (box.IsOpen())
            box.Close();
    } catch (...) {
    }
}

// A stage's use of one instance of the component: a stage left by an
// exception must not leave it open for the next file.
class CodecBoxUse {
public:
    explicit CodecBoxUse(CodecBox& box) : m_box(box) {}
    ~CodecBoxUse()
    {
        if (!m_finished)
            CloseQuietly(m_box);
    }
    CodecBoxUse(const CodecBoxUse&) = delete;
    CodecBoxUse& operator=(const CodecBoxUse&) = delete;

    CodecBox& Box() { return m_box; }
    // The normal end; its failures are the stage's.
    void Finish()
    {
        m_finished = true;
        m_box.Close();
    }

private:
    CodecBox& m_box;
    bool m_finished = false;
};

class WmaDecoder : public Decoder {
public:
    WmaDecoder(CodecBox& reader, int rate, int channels) : m_reader(reader), m_block(uint32_t(kDecodeFrames * channels))
    {
        reader.SetPcmFormat(rate, channels);
    }
    void Open(const std::string& path) { m_reader.Box().OpenForReading(path); }

    uint32_t BlockSamples() const override { return m_block; }
    bool Read(int32_t* out, uint32_t& count) override
    {
        m_reader.Box().ReadSamples(kDecodeFrames, m_samples);
        count = uint32_t(std::min<size_t>(m_samples.size(), m_block));
        for (uint32_t i = 0; i < count; ++i)
            out[i] = int32_t(uint32_t(uint16_t(m_samples[i])) << 16);
        return count != 0;
    }
    void Finish() override { m_reader.Finish(); }
    int SampleBits() const override { return 16; }
    bool Lossless() const override { return false; }

private:
    CodecBoxUse m_reader;
    const uint32_t m_block;
    std::vector<int16_t> m_samples;
};

class WmaEncoder : public Encoder {
public:
    WmaEncoder(CodecBox& writer, int rate, int channels)
        : m_writer(writer), m_block(uint32_t(rate) * uint32_t(channels))
    {
        // The profile is the task's, selected by the output format.
        writer.SetPcmFormat(rate, channels);
        m_pcm.resize(m_block);
    }
    void Open(const std::string& path, int fd) { m_writer.Box().OpenForWriting(path, fd); }

    uint32_t BlockSamples() const override { return m_block; } // one second
    int SampleBits() const override { return 16; }
    void Encode(const int32_t* samples, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            m_pcm[i] = int16_t(uint32_t(samples[i]) >> 16);
        m_writer.Box().WriteSamples(m_pcm.data(), count);
    }
    void Finish() override { m_writer.Finish(); }

private:
    CodecBoxUse m_writer;
    const uint32_t m_block;
    std::vector<int16_t> m_pcm;
};

class WmaSourceFormat : public SourceFormat {
public:
    AudioFormat Format() const override { return AudioFormat::Wma; }
    const char* TypeName() const override { return "WMA"; }
    bool RateCellFromStream() const override { return false; }

    SourceDetails ReadDetails(ProbeContext& ctx, const std::string& path) const override
    {
        SourceDetails d;
        CodecBox& box = WmaReader(ctx.formats);
        try {
            box.OpenForReading(path);
            const long channels = box.GetChannels();
            const long rate = box.GetSampleRate();
            const long frames = box.GetSampleCount();
            const long ms = box.GetDurationMs();
            box.Close();
            // Only a complete set of values goes into the record.
            d.channels = channels > 0 ? uint32_t(channels) : 0;
            d.sampleRate = rate > 0 ? uint32_t(rate) : 0;
            d.totalSamples = frames > 0 ? uint64_t(frames) * d.channels : 0;
            d.duration = ms > 0 ? double(ms) / 1000.0 : 0.0;
            d.streamOk = true;
        } catch (const FfmpegError&) {
            // Silently unreadable, and its tags are not read.
            CloseQuietly(box);
            return d;
        }
        d.tags = ReadAsfFileTags(path);
        return d;
    }

    std::unique_ptr<Decoder> OpenDecoder(PipelineRun& run) const override
    {
        const CConversionTask& t = run.Task();
        auto decoder = std::make_unique<WmaDecoder>(WmaReader(run.Engine().formats), t.m_sourceRate, t.m_sourceChannels);
        decoder->Open(t.m_sourcePath);
        return decoder;
    }
};

class WmaOutputFormat : public OutputFormat {
public:
    AudioFormat Format() const override { return AudioFormat::Wma; }
    const char* Extension() const override { return "wma"; }
    // The profile, not the task, decides the encoded format.
    void Shape(CConversionTask& t) const override
    {
        t.m_outputChannels = t.m_sourceChannels;
        t.m_outputRate = t.m_sourceRate;
    }

    std::unique_ptr<Encoder> OpenEncoder(PipelineRun& run) const override
    {
        const CConversionTask& t = run.Task();
        CodecBox& writer = WmaWriter(run.Engine().formats);
        if (t.m_encoder.wmaProfile >= 0)
            writer.SelectProfile(t.m_encoder.wmaProfile);
        auto encoder = std::make_unique<WmaEncoder>(writer, t.m_outputRate, t.m_outputChannels);
        const int fd = run.TakeOutputFd();
        if (fd < 0)
            throw CodecBoxError("Cannot create " + t.m_outputPath + ": " + std::strerror(errno));
        encoder->Open(t.m_outputPath, fd);
        return encoder;
    }

    bool WriteTags(const CConversionTask& task, const TagBundle* all, TagCount* written) const override
    {
        if (!WriteAsfTags(task.m_outputPath, task.m_tags, all, written))
            return false;
        RefreshAsfFileSize(task.m_outputPath);
        return true;
    }
    bool CountTags(const std::string& path, TagCount& count) const override { return CountAsfTags(path, count); }
    // An ASF header counts its attributes in 16 bits; the eight texts and
    // the encoder's name need some of them.
    size_t MaxTagValues() const override { return 65535 - 64; }
    int FileRate(const std::string& path, int taskRate) const override
    {
        try {
            return std::max(1, AudioReader(path).SampleRate());
        } catch (const std::exception&) {
            return taskRate;
        }
    }
    // WMA version 2 codes 2048 samples a frame (1024 and 512 at low rates).
    uint32_t FrameSamples(int) const override { return 2048; }
};

} // namespace

CodecBox& WmaReader(FormatStates& states) { return states.Get<WmaState>().reader; }
CodecBox& WmaWriter(FormatStates& states) { return states.Get<WmaState>().writer; }

const SourceFormat& WmaSource()
{
    static const WmaSourceFormat format;
    return format;
}

const OutputFormat& WmaOutput()
{
    static const WmaOutputFormat format;
    return format;
}
