#pragma once
// The per-file pipeline: the decoding stage on the calling (batch) thread, an
// optional resampling stage and the encoding stage on threads of their own,
// joined by the engine's sample rings.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/ConversionTask.h"
#include "engine/Loudness.h"
#include "engine/RingBuffer.h"
#include "tags/TagWriter.h"

struct ConvJob;
struct EngineObjects;
class Decoder;
class OutputFormat;

// One file's conversion while it runs. The stage threads hold it, so it
// lives until the last of them has ended.
class PipelineRun : public std::enable_shared_from_this<PipelineRun> {
public:
    // `outputFd`: the output file, already created empty for this run (the
    // run owns it from now on); -1 lets the encoder create it.
    static std::shared_ptr<PipelineRun> Create(const CConversionTask& task, ConvJob& job, EngineObjects& engine,
                                               int outputFd = -1);
    ~PipelineRun();

    // Checks that the source opens, starts the downstream stage thread and
    // decodes. True when decoding ran. The stage threads may still run when
    // it returns; the caller waits for them through the job's thread slots.
    bool Convert();
    // Decodes the whole source into the loudness meter only (the task's
    // m_loudness must ask for one): nothing is encoded or written. True when
    // the source decoded to its end.
    bool Measure();

    // The tag step of the encoding stage: the source's tags into the
    // finished file; a failure is logged, the batch goes on. An album's
    // files are left to the batch (WriteOutputTags).
    bool WriteTags();
    // The source's loudness meter, fed while decoding when the task measures
    // it; read once decoding has ended.
    const LoudnessMeter* Meter() const { return m_meter.get(); }
    // Before Convert: the samples are scaled by `db` before encoding, and
    // the gain tags describe the scaled output. `measured`: the source's
    // meter when it was measured beforehand (null: measured while decoding);
    // `album`: the album's measurement when it is known before converting.
    void Normalize(double db, std::shared_ptr<LoudnessMeter> measured, const std::optional<LoudnessValues>& album);
    double AppliedGain() const { return m_gainDb; }

    const CConversionTask& Task() const { return m_task; }
    ConvJob& Job() { return m_job; }
    EngineObjects& Engine() { return m_engine; }
    // The ring the encoder reads: DecodedRing, or EncoderRing behind the resampler.
    SampleRing& EncoderInput() { return *m_encoderInput; }

    // Logs an error line and stops the batch: the file failed.
    void Fail(const std::string& text);

    // For the encoder: the output file opened for writing, created now if no
    // file was handed in; never an entry that existed before, never through a
    // link. -1 with errno when it cannot be created.
    int TakeOutputFd();
    // Whether this run has its own output file on disk (handed in or created).
    bool OutputCreated() const { return m_outputCreated; }

    // What the saved tags hold; read once the encoding stage has ended.
    const TagCount& TagsWritten() const { return m_tagsWritten; }

    // The source's sample bits and whether it is lossless (Decoder's), known
    // before the encoder opens.
    int SourceBits() const { return m_sourceBits; }
    bool SourceLossless() const { return m_sourceLossless; }

    bool DecoderActive() const { return m_decoderActive; }
    bool ResamplerActive() const { return m_resamplerActive; }
    bool EncoderActive() const { return m_encoderActive; }

private:
    PipelineRun(const CConversionTask& task, ConvJob& job, EngineObjects& engine, int outputFd);

    bool CheckSourceReadable();
    // Null after the decoder has logged why it cannot start; may throw.
    std::unique_ptr<Decoder> OpenSourceDecoder();
    bool Decode(Decoder& decoder);
    // A decode that ended clearly short of the length the headers give
    // (more than a second, or more than 2 % of it and more than 0.2 s) fails
    // the file: the source is damaged.
    bool CheckDecodedLength(uint64_t decoded);
    void NoteLossyToLossless();
    void StartMeter();
    // The resampling stage when the task needs it, and the encoding stage.
    void StartDownstream();
    void StartEncoderThread();
    bool EncodeStage();
    bool Encode(const OutputFormat& format);
    bool ResampleStage();
    // One pass of the encoding loop: waits while paused, reports progress at
    // most every 100 ms, and says whether to take `n` samples now (false:
    // pass again). `block` becomes 0 with the last block.
    bool NextEncoderBlock(uint32_t& block, uint32_t& lastReport, uint32_t& n);
    void ReportFileProgress(bool final) const;
    bool ProducersActive() const { return m_decoderActive || m_resamplerActive; }

    const CConversionTask m_task;
    ConvJob& m_job;
    EngineObjects& m_engine;
    SampleRing* m_encoderInput = nullptr;
    int m_outputFd;
    std::atomic<bool> m_outputCreated;
    std::atomic<bool> m_decoderActive{false};
    std::atomic<bool> m_encoderActive{false};
    std::atomic<bool> m_resamplerActive{false};
    TagCount m_tagsWritten;
    std::shared_ptr<LoudnessMeter> m_meter;
    bool m_feedMeter = false; // the meter is this run's, fed while it decodes
    int m_sourceBits = 16;
    bool m_sourceLossless = false;
    bool m_measureOnly = false;
    double m_gainDb = 0;
    std::optional<LoudnessValues> m_albumValues;

    friend class ResampleChain;
    friend std::shared_ptr<LoudnessMeter> MeasureLoudness(CConversionTask, ConvJob&, EngineObjects&);
};

// Decodes a source into a meter of its own and nothing else: the meter, or
// null when the source does not decode to its end (`job` is told why).
std::shared_ptr<LoudnessMeter> MeasureLoudness(CConversionTask task, ConvJob& job, EngineObjects& engine);

// The task's tags, and with m_keepAllTags every field and picture of its
// source, into its finished output; with `track` (measured or found
// unmeasurable) the gain fields replace the source's, the album's with
// `album`. False when the file cannot be saved (logged).
bool WriteOutputTags(const CConversionTask& task, ConvJob& job, double outputSeconds, const LoudnessValues* track,
                     const LoudnessValues* album, TagCount& written);
