/*
 * Drives one conversion task through the engine much as the batch would, and gives tests small
 * readers to check the results. Pipeline owns the engine objects, a recording reporter, the job
 * and the task. Start resets the job's per-file state and both rings, builds a PipelineRun and
 * calls Convert on the job's batch thread. Wait then waits on the batch, resampler and encoder
 * threads in that order. MakeTask fills a task and derives its sample ratio, expected sample count
 * and resample flag, and the MP3 helpers walk frame headers from byte zero and look for an info
 * tag in the first frame.
 */
#include "PipelineHarness.h"

#include <cstring>

// The job reports into this Pipeline's own RecordingReporter, so tests can read its errors and
// progress after a run.
Pipeline::Pipeline() : engine(std::make_unique<EngineObjects>()) { job.reporter = &reporter; }

void Pipeline::Start(const CConversionTask& t)
{
    task = t;
    // Per-file state is reset on every Start, so a Pipeline that already ran begins again from
    // zero running, unpaused and uncounted.
    job.m_running = true;
    job.m_paused = false;
    job.m_fileSamplesDone = 0;
    job.m_fileSeconds = 0;
    // A total preset by the test is kept. ProgressIsReportedWhileEncoding sets it to twice the
    // file's samples, so the file's final share of the batch is 50%.
    if (job.m_batchSamplesTotal == 0)
        job.m_batchSamplesTotal = task.m_expectedSamples;
    // Both rings are emptied first, so samples left from an earlier run never reach this run's
    // encoder.
    engine->DecodedRing.Reset();
    engine->EncoderRing.Reset();
    run = PipelineRun::Create(task, job, *engine);
    // Convert's return value lands in convertResult. Tests read it only after Wait has returned
    // true.
    job.m_batchThread.Start([this] { convertResult = run->Convert(); });
}

bool Pipeline::Wait(unsigned ms)
{
    // Each thread gets the full timeout on its own, so a slow run can wait up to three times ms. A
    // stage thread that never ran must count as finished, because the no-resampler test expects
    // Run to succeed.
    if (!job.m_batchThread.WaitFor(ms))
        return false;
    if (!job.m_resamplerThread.WaitFor(ms))
        return false;
    return job.m_encoderThread.WaitFor(ms);
}

bool Pipeline::Run(const CConversionTask& t, unsigned ms)
{
    Start(t);
    if (Wait(ms))
        return true;
    // On timeout the run is told to stop through m_running, the same flag a cancel clears. It gets
    // five more seconds to wind down, and the call still reports false.
    job.m_running = false;
    Wait(5000);
    return false;
}

bool HasFinalReport(const RecordingReporter& reporter)
{
    const auto p = reporter.Progress();
    // A run with no progress reports at all gives false.
    return !p.empty() && p.back().final;
}

CConversionTask MakeTask(const std::string& source, AudioFormat sourceType, int sourceRate, int sourceChannels,
                         const std::string& output, AudioFormat outputFormat, int outputRate, int outputChannels,
                         double sourceSeconds)
{
    CConversionTask t;
    t.m_sourcePath = source;
    t.m_sourceType = sourceType;
    t.m_sourceRate = sourceRate;
    t.m_sourceChannels = sourceChannels;
    t.m_outputPath = output;
    t.m_outputFormat = outputFormat;
    t.m_outputRate = outputRate;
    t.m_outputChannels = outputChannels;
    // Output samples per source sample, counting channels. For example, 44100 Hz stereo to 22050
    // Hz mono gives 22050·1 / (44100·2) = 0.25.
    t.m_sampleRatio = double(outputRate) * outputChannels / (double(sourceRate) * sourceChannels);
    // Counts interleaved output samples, with the frame count truncated. 3.0 s at 44100 Hz stereo
    // gives 132300 · 2 = 264600.
    t.m_expectedSamples = uint64_t(sourceSeconds * outputRate) * uint64_t(outputChannels);
    // A channel change alone, at the same rate, still counts as a resample.
    t.m_needsResample = sourceRate != outputRate || sourceChannels != outputChannels;
    return t;
}

namespace {

bool ParseHeader(const unsigned char* p, Mp3Frame& f)
{
    // The first eleven bits must all be set (the frame sync), or this is no header.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    if (versionBits == 1 || layerBits != 1) // reserved version, or not layer III
        return false;
    // Version bits 3, 2 and 0 map to MPEG 1, 2 and 2.5, stored as 1, 2 and 25.
    f.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    static const int kBitrates1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1};
    static const int kBitrates2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1};
    static const int kRates1[3] = {44100, 48000, 32000};
    // bi is the top nibble of byte 2 and indexes the bitrate table. ri is the next two bits and
    // indexes the rate table, where index 3 is rejected.
    const int bi = p[2] >> 4, ri = (p[2] >> 2) & 3;
    if (ri == 3)
        return false;
    f.bitrate = f.version == 1 ? kBitrates1[bi] : kBitrates2[bi];
    // The rate is halved for MPEG 2 and quartered for 2.5. For example, index 0 gives 44100, 22050
    // or 11025.
    f.sampleRate = kRates1[ri] / (f.version == 1 ? 1 : f.version == 2 ? 2 : 4);
    // Table entries 0 and -1 are both refused, so only listed bitrates pass, and f.length below is
    // always positive.
    if (f.bitrate <= 0)
        return false;
    const int padding = (p[2] >> 1) & 1;
    f.mode = p[3] >> 6;
    // MPEG 1 frames carry twice the samples of MPEG 2 and 2.5, hence 144 against 72. At 128 kbit/s
    // and 44100 Hz this gives 144·128000/44100 = 417 in integer division, or 418 with the padding
    // bit.
    f.length = (f.version == 1 ? 144 : 72) * f.bitrate * 1000 / f.sampleRate + padding;
    return true;
}

} // namespace

std::vector<Mp3Frame> ReadMp3Frames(const std::vector<unsigned char>& bytes, size_t maxFrames)
{
    std::vector<Mp3Frame> frames;
    size_t pos = 0;
    // Stops at maxFrames, at fewer than four bytes left, or at the first bytes that fail to parse.
    // Trailing tags or garbage therefore end the list without an error.
    while (pos + 4 <= bytes.size() && frames.size() < maxFrames) {
        Mp3Frame f;
        if (!ParseHeader(bytes.data() + pos, f))
            break;
        frames.push_back(f);
        // The next header is expected directly after this frame; the reader never searches forward
        // for a sync.
        pos += size_t(f.length);
    }
    return frames;
}

bool FirstFrameHasInfoTag(const std::vector<unsigned char>& bytes)
{
    const auto frames = ReadMp3Frames(bytes, 1);
    if (frames.empty())
        return false;
    // The first frame's bytes, cut at the file's end if the header declares more than the file
    // holds.
    const std::string first(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), size_t(frames[0].length)));
    // Both an "Info" or "Xing" marker and the text "LAME" must be inside that first frame.
    const bool header = first.find("Info") != std::string::npos || first.find("Xing") != std::string::npos;
    return header && first.find("LAME") != std::string::npos;
}
