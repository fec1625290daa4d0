/*
 * Registers the sources that AudioReader decodes, one LibavSourceFormat per container. Each format
 * probes a file for its rate, channels and duration, and then reads its tags through
 * ReadOtherFileTags. For conversion, each format opens a LibavDecoder. The decoder asks the reader
 * for kDecodeFrames frames at a time as signed 32-bit samples, at the task's source rate and
 * channel count, and hands at most one block to the pipeline. The list is built once from
 * function-local statics, so the pointers it returns stay valid for the life of the program.
 */
#include "engine/libav/LibavSources.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/ConversionTask.h"
#include "engine/Formats.h"
#include "engine/Pipeline.h"
#include "engine/ffmpeg/AudioReader.h"
#include "tags/TagReader.h"

namespace {

// Enough frames per read that a 192 kHz source does not spin on tiny blocks.
constexpr long kDecodeFrames = 1024;

class LibavDecoder : public Decoder {
public:
    // The block counts samples across all channels: 1024 frames × 2 = 2048 for stereo, 6144 for
    // six channels.
    LibavDecoder(const std::string& path, int rate, int channels)
        : m_reader(path, AV_SAMPLE_FMT_S32), m_rate(rate), m_channels(channels), m_block(uint32_t(kDecodeFrames * channels))
    {
    }

    uint32_t BlockSamples() const override { return m_block; }
    bool Read(int32_t* out, uint32_t& count) override
    {
        // The task's rate and channels are the stream's own: the reader only
        // changes the sample format, the resampling chain does the rest.
        m_reader.Read(kDecodeFrames, m_rate, m_channels, m_samples);
        // Never copies more than one block into the caller's buffer. A read that yields no samples
        // returns false, which ends the stream.
        count = uint32_t(std::min<size_t>(m_samples.size(), m_block));
        std::copy_n(m_samples.begin(), count, out);
        return count != 0;
    }
    int SampleBits() const override { return m_reader.SampleBits(); }
    bool Lossless() const override { return m_reader.Lossless(); }

private:
    AudioReader m_reader;
    const int m_rate;
    const int m_channels;
    const uint32_t m_block;
    std::vector<int32_t> m_samples;
};

class LibavSourceFormat : public SourceFormat {
public:
    LibavSourceFormat(AudioFormat format, const char* type, std::vector<std::string> extensions)
        : m_format(format), m_type(type), m_extensions(std::move(extensions))
    {
    }
    AudioFormat Format() const override { return m_format; }
    const char* TypeName() const override { return m_type; }
    std::vector<std::string> Extensions() const override { return m_extensions; }

    SourceDetails ReadDetails(ProbeContext&, const std::string& path) const override
    {
        SourceDetails d;
        try {
            const AudioReader reader(path);
            const double seconds = reader.DurationSeconds();
            const int rate = reader.SampleRate();
            const int channels = reader.Channels();
            // A file is marked readable only when its duration, rate and channels are all
            // positive. When any of them is missing, streamOk stays false but the tags are still
            // read below.
            if (seconds > 0 && rate > 0 && channels > 0) {
                d.sampleRate = uint32_t(rate);
                d.channels = uint32_t(channels);
                d.duration = seconds;
                // Counts samples over all channels. For example, 10.5 s at 44100 Hz stereo gives
                // llround(463050) × 2 = 926100.
                d.totalSamples = uint64_t(std::llround(seconds * rate)) * uint64_t(channels);
                d.streamOk = true;
            }
        } catch (const FfmpegError&) {
            // Returns before the tags are read, so a file AudioReader cannot open comes back with
            // default details and no tags.
            return d; // unreadable; its tags are not read
        }
        d.tags = ReadOtherFileTags(path);
        return d;
    }

    std::unique_ptr<Decoder> OpenDecoder(PipelineRun& run) const override
    {
        const CConversionTask& t = run.Task();
        return std::make_unique<LibavDecoder>(t.m_sourcePath, t.m_sourceRate, t.m_sourceChannels);
    }

private:
    const AudioFormat m_format;
    const char* const m_type;
    const std::vector<std::string> m_extensions;
};

} // namespace

const std::vector<const SourceFormat*>& LibavSources()
{
    static const LibavSourceFormat flac(AudioFormat::Flac, "FLAC", {"FLAC"});
    static const LibavSourceFormat ogg(AudioFormat::Ogg, "OGG", {"OGG", "OGA"});
    static const LibavSourceFormat opus(AudioFormat::Opus, "OPUS", {"OPUS"});
    static const LibavSourceFormat m4a(AudioFormat::M4a, "M4A", {"M4A"});
    static const LibavSourceFormat wav(AudioFormat::Wav, "WAV", {"WAV"});
    static const LibavSourceFormat aiff(AudioFormat::Aiff, "AIFF", {"AIFF", "AIF"});
    static const std::vector<const SourceFormat*> all = {&flac, &ogg, &opus, &m4a, &wav, &aiff};
    return all;
}
