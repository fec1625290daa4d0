// The WMA decoding and encoding stages: they move samples between the rings
// and the WMA component, 16-bit samples on its side, the top half of 32-bit
// slots on ours.

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include "engine/CodecBox.h"
#include "engine/ConvJob.h"
#include "engine/ConversionTask.h"
#include "engine/EngineObjects.h"
#include "engine/EngineTypes.h"

namespace {

// Closes the component when a stage leaves by an exception, so that the
// next file does not find it still open. The exception that is already on
// its way is the one worth reporting.
class CloseOnThrow {
public:
    explicit CloseOnThrow(CodecBox& box) : m_box(box), m_exceptions(std::uncaught_exceptions()) {}
    ~CloseOnThrow()
    {
        if (std::uncaught_exceptions() > m_exceptions) {
            try {
                m_box.Close();
            } catch (...) {
            }
        }
    }
    CloseOnThrow(const CloseOnThrow&) = delete;
    CloseOnThrow& operator=(const CloseOnThrow&) = delete;

private:
    CodecBox& m_box;
    int m_exceptions;
};

constexpr long kDecodeFrames = 128;

} // namespace

bool CConversionTask::DecodeWma()
{
    ConvJob& job = *m_job;
    SampleRing& ring = m_engine->DecodedRing;
    CodecBox& reader = m_engine->WmaReader;

    reader.SetPcmFormat(m_sourceRate, m_sourceChannels);
    reader.OpenForReading(m_sourcePath);
    CloseOnThrow guard(reader);

    const uint32_t block = uint32_t(kDecodeFrames) * uint32_t(m_sourceChannels);
    std::vector<int32_t> buffer(block);
    std::vector<int16_t> samples;
    samples.reserve(block);

    while (job.m_running) {
        if (ring.FreeSpace() < block) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        reader.ReadSamples(kDecodeFrames, samples);
        const uint32_t n = uint32_t(std::min<size_t>(samples.size(), block));
        for (uint32_t i = 0; i < n; ++i)
            buffer[i] = int32_t((uint32_t(uint16_t(samples[i])) << 16) & SampleMask);
        ring.Write(buffer.data(), n);
        std::this_thread::yield();
        if (n == 0)
            break; // end of stream
    }
    reader.Close();
    return true;
}

bool CConversionTask::EncodeWma()
{
    ConvJob& job = *m_job;
    SampleRing& input = *m_encoderInput;
    CodecBox& writer = m_engine->WmaWriter;

    // The profile is the one the last summary update selected.
    writer.SetPcmFormat(m_outputRate, m_outputChannels);
    uint32_t block = uint32_t(m_outputRate) * uint32_t(m_outputChannels); // one second
    std::vector<int32_t> samples(block);
    std::vector<int16_t> pcm(block);
    writer.OpenForWriting(m_outputPath);
    CloseOnThrow guard(writer);

    const double samplesPerSecond = OutputSamplesPerSecond();
    uint32_t lastReport = TickCount();

    while (job.m_running) {
        uint32_t n = 0;
        if (!NextEncoderBlock(block, lastReport, n))
            continue;
        input.Read(samples.data(), n);
        for (uint32_t i = 0; i < n; ++i)
            pcm[i] = int16_t(uint32_t(samples[i]) >> 16);
        writer.WriteSamples(pcm.data(), n);
        job.AddEncoded(n, float(double(n) / samplesPerSecond));
        if (block == 0)
            break;
    }

    writer.Close();
    ReportFileProgress(true);
    return true;
}
