/*
 * Runs one conversion as a decoder, an optional resampler and an encoder joined by sample rings.
 * Convert checks the source, opens its decoder, starts the loudness meter and the downstream
 * thread, then decodes on the calling thread into DecodedRing; the encoder stage reads its ring
 * through NextEncoderBlock, scales and dithers, encodes and writes the tags. The stages share the
 * run, held by a shared_ptr from Create, the m_decoderActive and m_encoderActive flags, and the
 * job's m_running and m_failed. Measure reuses the decoding alone to feed the meter.
 */
#include "engine/Pipeline.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/Files.h"
#include "base/Strings.h"
#include "base/TimeText.h"
#include "engine/ConvJob.h"
#include "engine/Dither.h"
#include "engine/EngineObjects.h"
#include "engine/Formats.h"
#include "tags/TagBundle.h"
#include "tags/TagWriter.h"

// An output descriptor handed in means the file was already created for this run.
PipelineRun::PipelineRun(const CConversionTask& task, ConvJob& job, EngineObjects& engine, int outputFd)
    : m_task(task), m_job(job), m_engine(engine), m_outputFd(outputFd), m_outputCreated(outputFd >= 0)
{
}

// Closes only a descriptor that was never taken.
PipelineRun::~PipelineRun()
{
    if (m_outputFd >= 0)
        ::close(m_outputFd);
}

std::shared_ptr<PipelineRun> PipelineRun::Create(const CConversionTask& task, ConvJob& job, EngineObjects& engine,
                                                 int outputFd)
{
    // Always owned by a shared_ptr, because the stage threads keep the run alive through
    // shared_from_this.
    return std::shared_ptr<PipelineRun>(new PipelineRun(task, job, engine, outputFd));
}

void PipelineRun::Fail(const std::string& text)
{
    m_job.m_failed = true;
    m_job.m_running = false;
    m_job.PostError(text);
}

// Hands the descriptor to the caller and forgets it, so the destructor does not close it; with
// none handed in it creates the file and records that it did. A negative result means creation
// failed.
int PipelineRun::TakeOutputFd()
{
    int fd = m_outputFd;
    m_outputFd = -1;
    if (fd < 0) {
        fd = CreateNewFile(m_task.m_outputPath);
        if (fd >= 0)
            m_outputCreated = true;
    }
    return fd;
}

bool PipelineRun::CheckSourceReadable()
{
    // An empty problem text means the file can be read.
    const std::string problem = ReadableFileProblem(m_task.m_sourcePath);
    if (problem.empty())
        return true;
    m_job.PostError(StrFormat("File Error: %s: %s", m_task.m_sourcePath.c_str(), problem.c_str()));
    return false;
}

void PipelineRun::NoteLossyToLossless()
{
    // Noted only when the output format is lossless and the decoder said the source is not, so
    // this must run after m_sourceLossless is set.
    const OutputFormat* out = FindOutputFormat(m_task.m_outputFormat);
    // Said once a batch: it is advice, not a fault of any one file.
    if (out && out->Lossless() && !m_sourceLossless && m_job.Batch().FirstNotice("\x01lossy to lossless"))
        m_job.PostLog("Note: a lossy source converted to a lossless format keeps the quality it has; the larger "
                      "file adds none.");
}

void PipelineRun::StartMeter()
{
    // A meter handed in has measured this source already.
    if (m_task.m_loudness == LoudnessTags::Off || m_meter)
        return;
    try {
        // The meter measures the source at its own rate and channels; m_feedMeter is set only
        // here, so a meter handed in is never fed a second time.
        m_meter = std::make_shared<LoudnessMeter>(m_task.m_sourceRate, m_task.m_sourceChannels);
        m_feedMeter = true;
    } catch (const std::exception& e) {
        // The conversion itself does not need it.
        m_job.PostLog(StrFormat("No loudness measured: %s.", e.what()), LogStatus::Warning);
    }
}

void PipelineRun::StartDownstream()
{
    // Picks the ring the encoder reads: EncoderRing after resampling, DecodedRing straight from
    // the decoder.
    if (m_task.m_needsResample) {
        m_encoderInput = &m_engine.EncoderRing;
        // The resampler starts the encoder thread once its chain is built.
        m_job.m_resamplerThread.Start([self = shared_from_this()] { self->ResampleStage(); });
    } else {
        m_encoderInput = &m_engine.DecodedRing;
        StartEncoderThread();
    }
}

void PipelineRun::StartEncoderThread()
{
    m_job.m_encoderThread.Start([self = shared_from_this()] { self->EncodeStage(); });
}

bool PipelineRun::Convert()
{
    // Set before any downstream thread starts, so the encoder never sees the producers as ended
    // before decoding begins.
    m_decoderActive = true;
    m_job.m_resamplerThread.Clear();
    m_job.m_encoderThread.Clear();

    if (!CheckSourceReadable()) {
        m_job.m_failed = true;
        m_job.m_running = false;
        m_decoderActive = false;
        return false;
    }

    // The decoder opens first: the encoder takes its bit depth from it.
    bool result = false;
    try {
        // A null decoder leaves result false, and the job is then marked failed below without an
        // error posted here.
        if (std::unique_ptr<Decoder> decoder = OpenSourceDecoder()) {
            m_sourceBits = decoder->SampleBits();
            m_sourceLossless = decoder->Lossless();
            NoteLossyToLossless();
            StartMeter();
            StartDownstream();
            result = Decode(*decoder);
        }
    } catch (const std::exception& e) {
        // The library's own words say what is wrong with the file.
        Fail(StrFormat("An error occurred while decoding %s: %s", m_task.m_sourcePath.c_str(), e.what()));
        result = false;
    } catch (...) {
        Fail(StrFormat("An error occurred while decoding %s", m_task.m_sourcePath.c_str()));
        result = false;
    }

    if (!result) {
        m_job.m_failed = true;
        m_job.m_running = false;
    }
    // End of stream for the stages downstream.
    m_decoderActive = false;
    return result;
}

std::unique_ptr<Decoder> PipelineRun::OpenSourceDecoder()
{
    const SourceFormat* format = FindSourceFormat(m_task.m_sourceType);
    return format ? format->OpenDecoder(*this) : nullptr;
}

bool PipelineRun::Measure()
{
    // Measure-only decoding skips the ring and never waits for room in it.
    m_measureOnly = true;
    m_decoderActive = true;
    bool result = false;
    if (CheckSourceReadable()) {
        try {
            if (std::unique_ptr<Decoder> decoder = OpenSourceDecoder()) {
                StartMeter();
                // Without a meter (StartMeter failed, or loudness tags are off) there is nothing
                // to measure, so the run fails.
                result = m_meter && Decode(*decoder);
            }
        } catch (const std::exception& e) {
            m_job.PostError(StrFormat("An error occurred while decoding %s: %s", m_task.m_sourcePath.c_str(), e.what()));
        }
    }
    if (!result)
        m_job.m_failed = true;
    m_decoderActive = false;
    return result;
}

bool PipelineRun::Decode(Decoder& decoder)
{
    SampleRing& ring = m_engine.DecodedRing;
    const uint32_t block = decoder.BlockSamples();
    std::vector<int32_t> buffer(block);
    uint64_t decoded = 0;
    while (m_job.Running()) {
        // Waits for room for a whole block so Write never overruns the ring.
        if (!m_measureOnly && ring.FreeSpace() < block) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        uint32_t n = 0;
        // The last read may still return samples; they are metered and written before the loop
        // ends.
        const bool more = decoder.Read(buffer.data(), n);
        if (m_feedMeter)
            m_meter->Add(buffer.data(), n);
        if (!m_measureOnly)
            ring.Write(buffer.data(), n);
        decoded += n;
        if (!more)
            break;
    }
    decoder.Finish();
    // Only a decoder whose length is exact, in a run that was not stopped, has its count checked
    // against the header.
    if (m_job.Running() && decoder.LengthIsExact())
        return CheckDecodedLength(decoded);
    return true;
}

bool PipelineRun::CheckDecodedLength(uint64_t decoded)
{
    const uint64_t expected = m_task.m_sourceSamples;
    const double perSecond = double(std::max(1, m_task.m_sourceRate)) * double(std::max(1, m_task.m_sourceChannels));
    // An unknown length (0) or a full count passes.
    if (expected == 0 || decoded >= expected)
        return true;
    // Headers may count a frame of padding or preroll that never decodes: a
    // few tenths of a second short is framing, not damage.
    const uint64_t missing = expected - decoded;
    const double missingSeconds = double(missing) / perSecond;
    // Up to 1 s short passes when within 2% or 0.2 s: a 180 s stereo 44.1 kHz source 0.5 s short
    // (0.28%) passes, a 5 s one 0.3 s short (6%) fails.
    if (missingSeconds <= 1.0 && (double(missing) <= 0.02 * double(expected) || missingSeconds <= 0.2))
        return true;
    Fail(StrFormat("Decoded %s of %s: the source is damaged.", FormatHmsCs(double(decoded) / perSecond).c_str(),
                   FormatHmsCs(double(expected) / perSecond).c_str()));
    return false;
}

namespace {

// The true-peak ceiling keeps scaled samples inside full scale; a resampler's
// overshoot is held there too.
void Scale(int32_t* samples, uint32_t count, double factor)
{
    for (uint32_t i = 0; i < count; ++i) {
        // Rounds with the current rounding mode and clamps to the int32 range, so a gain past full
        // scale saturates and the conversion always gets a value in range.
        const double v = std::nearbyint(double(samples[i]) * factor);
        samples[i] = int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
    }
}

} // namespace

bool PipelineRun::EncodeStage()
{
    m_encoderActive = true;
    bool result = false;
    try {
        if (const OutputFormat* format = FindOutputFormat(m_task.m_outputFormat)) {
            result = Encode(*format);
            // A file whose tags could not be saved (a full disk) is not finished.
            // An album's gains are known only once its last file is done: the
            // batch writes its files' tags then.
            if (!m_task.TagsWaitForAlbum() && !WriteTags() && m_job.Running()) {
                m_job.m_failed = true;
                m_job.m_running = false;
                result = false;
            }
        }
    } catch (const std::exception& e) {
        Fail(StrFormat("An error occurred while encoding %s: %s", m_task.m_outputPath.c_str(), e.what()));
        result = false;
    } catch (...) {
        Fail(StrFormat("An error occurred while encoding %s", m_task.m_outputPath.c_str()));
        result = false;
    }
    m_encoderActive = false;
    return result;
}

bool PipelineRun::Encode(const OutputFormat& format)
{
    std::unique_ptr<Encoder> encoder = format.OpenEncoder(*this);
    if (!encoder)
        return false;
    SampleRing& input = *m_encoderInput;
    // A block never asks for more than the ring can hold (a second of 192 kHz
    // six-channel audio would not fit), in whole frames.
    const uint32_t channels = uint32_t(std::max(1, m_task.m_outputChannels));
    // The largest block in whole frames that fits in a quarter of the ring, and at least one
    // frame: capacity 1,048,576 with 6 channels gives 262,140.
    const uint32_t most = std::max(channels, input.Capacity() / 4 / channels * channels);
    uint32_t block = std::min(encoder->BlockSamples(), most);
    std::vector<int32_t> samples(block);
    // Scaled samples have more bits than the source's, as resampled ones do.
    const bool scaled = m_gainDb != 0.0;
    // Gain in dB to a linear factor: -6 dB gives about 0.501.
    const double scale = std::pow(10.0, m_gainDb / 20.0);
    std::optional<Dither> dither;
    // Dither is added when NeedsDither judges that the source bits, extra bits from resampling or
    // gain, and the encoder's bit depth call for it.
    if (NeedsDither(m_sourceBits, m_task.m_needsResample || scaled, encoder->SampleBits()))
        dither.emplace(encoder->SampleBits());
    const double samplesPerSecond = m_task.OutputSamplesPerSecond();
    uint32_t lastReport = TickCount();

    while (m_job.Running()) {
        uint32_t n = 0;
        if (!NextEncoderBlock(block, lastReport, n))
            continue;
        input.Read(samples.data(), n);
        if (scaled)
            Scale(samples.data(), n, scale);
        if (dither)
            dither->Apply(samples.data(), n);
        encoder->Encode(samples.data(), n);
        m_job.AddEncoded(n, float(double(n) / samplesPerSecond));
        // NextEncoderBlock sets block to 0 when it hands over the last samples, so this ends the
        // stage after they are encoded.
        if (block == 0)
            break;
    }
    encoder->Finish();
    ReportFileProgress(true);
    return true;
}

void PipelineRun::Normalize(double db, std::shared_ptr<LoudnessMeter> measured,
                            const std::optional<LoudnessValues>& album)
{
    // Gain and meter take effect only if set before Convert: StartMeter keeps a meter already
    // present, and Encode reads the gain once when it starts.
    m_gainDb = db;
    m_meter = std::move(measured);
    m_albumValues = album;
}

std::shared_ptr<LoudnessMeter> MeasureLoudness(CConversionTask task, ConvJob& job, EngineObjects& engine)
{
    // Forces track loudness so StartMeter builds a meter even when the task's tags are off; the
    // copy leaves the caller's task alone.
    task.m_loudness = LoudnessTags::Track;
    const std::shared_ptr<PipelineRun> run = PipelineRun::Create(task, job, engine);
    return run->Measure() ? run->m_meter : nullptr;
}

bool PipelineRun::WriteTags()
{
    LoudnessValues track, album;
    if (m_meter)
        track = m_meter->Result().Shifted(m_gainDb);
    // Album values go in only when the task asks for album tags and some were given.
    const bool withAlbum = m_albumValues && m_task.m_loudness == LoudnessTags::Album;
    if (withAlbum)
        album = m_albumValues->Shifted(m_gainDb);
    return WriteOutputTags(m_task, m_job, m_job.m_fileSeconds.load(), m_meter ? &track : nullptr,
                           withAlbum ? &album : nullptr, m_tagsWritten);
}

bool WriteOutputTags(const CConversionTask& task, ConvJob& job, double outputSeconds, const LoudnessValues* track,
                     const LoudnessValues* album, TagCount& written)
{
    const OutputFormat* format = FindOutputFormat(task.m_outputFormat);
    // Builds a bundle when source tags are kept or gains are written; otherwise only the main
    // fields are written below.
    if (format && (task.m_keepAllTags || track)) {
        TagBundle all = task.m_keepAllTags ? ReadTagBundle(task.m_sourcePath) : TagBundle{};
        all.outputSeconds = outputSeconds;
        if (track) {
            // The source's own gains described the source; the output gets what was measured.
            SetGainFields(all, format->Gains(), *track, album);
            if (track->measured)
                job.PostLog(StrFormat("Loudness %.2f LUFS: track gain %s, peak %s.", track->lufs,
                                      GainText(track->Gain()).c_str(), PeakText(track->peak).c_str()));
            else
                job.PostLog("No loudness measured (silence, or less than 0.4 s of audio): no gain tags written.",
                            LogStatus::Warning);
        }
        // Fields the output has no place for: those already skipped while reading, plus raw ID3v2
        // frames when the format takes none.
        std::vector<std::string> noPlace = all.skipped;
        if (!format->TakesId3v2Frames())
            for (const RawId3v2Frame& raw : all.rawId3v2)
                noPlace.push_back(raw.name);
        for (const std::string& name : all.notUtf8)
            job.PostLog(StrFormat("Tag field %s is not UTF-8; it was read as Latin-1.", name.c_str()),
                        LogStatus::Warning);
        const size_t room = format->MaxTagValues();
        // Pictures take room first and the rest goes to fields, never below zero: room 10 with 12
        // pictures leaves 0 values for fields.
        if (const std::vector<std::string> cut = all.KeepValues(room - std::min(room, all.pictures.size()));
            !cut.empty())
            job.PostLog(StrFormat("The output's tag holds at most %zu values; %zu fields were left out, from %s on.",
                                  room, cut.size(), cut.front().c_str()),
                        LogStatus::Warning);
        for (const std::string& name : all.tooLarge)
            job.PostLog(StrFormat("Tag field %s is larger than this program reads (1 MB of text, 64 MB of picture); "
                                  "it was left out.",
                                  name.c_str()),
                        LogStatus::Warning);
        // Said once a batch for each field, not for every file that has it.
        for (const std::string& name : noPlace)
            if (job.Batch().FirstNotice(name))
                job.PostLog(StrFormat("Tag field %s has no place in the output; not carried over.", name.c_str()));
        if (format->WriteTags(task, &all, &written))
            return true;
        // A field or picture the output cannot take must not cost the eight texts.
        job.PostLog("Could not write every tag field and picture; writing the main fields only.",
                    LogStatus::Warning);
    }
    // Reached with no format, with no bundle to write, or after a failed full write; a null bundle
    // writes only the main fields.
    if (format && format->WriteTags(task, nullptr, &written))
        return true;
    // The path is appended as it is, never used as a format.
    job.PostError("Fail to write tag!" + task.m_outputPath);
    return false;
}

void PipelineRun::ReportFileProgress(bool final) const
{
    // An empty file or batch reports 0 rather than dividing by zero.
    const uint64_t fileDone = m_job.m_fileSamplesDone.load();
    const uint64_t batchDone = m_job.Batch().m_batchSamplesDone.load();
    const uint64_t batchTotal = m_job.Batch().m_batchSamplesTotal;
    const uint64_t expected = m_task.m_expectedSamples;
    // File and batch percentages: an expected 882,000 samples with 441,000 done gives 50.
    const double file = expected ? double(fileDone) * 100.0 / double(expected) : 0.0;
    const double total = batchTotal ? double(batchDone) * 100.0 / double(batchTotal) : 0.0;
    m_job.ReportProgress(float(file), float(total), final);
}

bool PipelineRun::NextEncoderBlock(uint32_t& block, uint32_t& lastReport, uint32_t& n)
{
    // While paused the stage polls every 100 ms and takes nothing.
    if (m_job.Paused()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return false;
    }
    const uint32_t now = TickCount();
    // Unsigned subtraction keeps the interval right when the tick counter wraps.
    if (now - lastReport > 100) {
        lastReport = now;
        ReportFileProgress(false);
    }
    // Look at the producers before the ring: whatever they wrote before they
    // ended is then visible, so the last block misses nothing.
    const bool producersEnded = !ProducersActive();
    const uint32_t available = m_encoderInput->Available();
    if (available >= block) {
        n = block;
        return true;
    }
    if (!producersEnded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    }
    // With the producers ended, whatever is left, possibly nothing, is the last block; block 0
    // tells the caller to stop after it.
    n = available;
    block = 0; // the last block
    return true;
}
