#pragma once
// One file's conversion job and the per-file pipeline that runs it.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/RingBuffer.h"

struct ConvJob;
struct EngineObjects;

class CConversionTask {
public:
    CConversionTask() = default;
    CConversionTask(const CConversionTask& other);
    CConversionTask& operator=(const CConversionTask& other);

    std::string m_sourcePath;
    int m_sourceType = -1;
    int m_sourceRate = -1;
    int m_sourceChannels = -1;
    uint8_t m_sourceTags = 0;
    uint8_t m_outputTags = 0;
    std::string m_outputPath;
    int m_outputFormat = -1;
    int m_outputRate = -1;
    int m_outputChannels = -1;
    uint64_t m_expectedSamples = 0;
    double m_sampleRatio = 0.0;
    bool m_needsResample = false;
    std::atomic<bool> m_decoderActive{false};
    std::atomic<bool> m_encoderActive{false};
    std::atomic<bool> m_resamplerActive{false};
    SampleRing* m_encoderInput = nullptr;
    std::string m_artist;
    std::string m_albumArtist;
    std::string m_album;
    std::string m_track;
    std::string m_title;
    std::string m_genre;
    std::string m_date;
    std::string m_comment;

    // Runs the whole pipeline for this file on the calling (batch) thread:
    // starts the downstream stage thread and decodes. True when decoding ran.
    // The stage threads may still run when it returns; the caller waits for
    // them through the job's thread slots.
    bool Convert(ConvJob& job, EngineObjects& engine);

    // Stage bodies; each runs on its own thread, set up by Convert.
    bool EncodeStage();
    bool ResampleStage();

    bool CheckSourceReadable(const std::string& path);
    bool DecodeMp3();
    bool DecodeWma();
    bool EncodeMp3();
    bool EncodeWma();
    bool WriteMp3Tags();
    bool WriteWmaTags();

    // Runs a single step outside Convert (tests, tools): the job that
    // receives its log lines.
    void AttachJob(ConvJob& job) { m_job = &job; }

    // Samples of all channels together in one second of output.
    double OutputSamplesPerSecond() const { return double(m_outputRate) * double(m_outputChannels); }

private:
    // The batch this task runs in and the process-wide engine objects; set by Convert.
    ConvJob* m_job = nullptr;
    EngineObjects* m_engine = nullptr;

    bool ProducersActive() const { return m_decoderActive.load() || m_resamplerActive.load(); }
    void ReportFileProgress(bool final) const;
    // One pass of an encoding stage's loop: waits while paused, reports
    // progress at most every 100 ms, and says whether to take `n` samples
    // now (false: the caller passes again). `block` becomes 0 with the last block.
    bool NextEncoderBlock(uint32_t& block, uint32_t& lastReport, uint32_t& n);
    void StartEncoderThread();
    void PostTagWriteFailure() const;

    friend class ResampleChain;
};

// The effects of a resampling chain in order, with the single numeric option
// of "channels" and "rate": input, [channels N], [rate HZ], output.
struct ResampleEffect {
    std::string name;
    int value;
    bool operator==(const ResampleEffect&) const = default;
};
std::vector<ResampleEffect> ResampleChainPlan(int sourceRate, int sourceChannels, int outputRate, int outputChannels);

void EncoderThreadProc(CConversionTask* task);
void ResamplerThreadProc(CConversionTask* task);
