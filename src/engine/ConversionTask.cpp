/*
 * Converts one file as a pipeline of threads. Convert decodes on the calling thread into a ring
 * buffer. When resampling is needed, a resampler thread moves the data into the encoder's ring;
 * otherwise the encoder reads the decoded ring directly. The encoder thread drains its ring block
 * by block through NextEncoderBlock and then writes tags. A stage announces the end of its stream
 * by clearing its active flag. A failure in any stage clears the job's m_running.
 */
#include "engine/ConversionTask.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine/ConvJob.h"
#include "engine/EngineObjects.h"
#include "engine/EngineTypes.h"

// Copying goes through operator=, which copies every member one by one.
CConversionTask::CConversionTask(const CConversionTask& o) { *this = o; }

CConversionTask& CConversionTask::operator=(const CConversionTask& o)
{
    if (this == &o)
        return *this;
    m_sourcePath = o.m_sourcePath;
    m_sourceType = o.m_sourceType;
    m_sourceRate = o.m_sourceRate;
    m_sourceChannels = o.m_sourceChannels;
    m_sourceTags = o.m_sourceTags;
    m_outputTags = o.m_outputTags;
    m_outputPath = o.m_outputPath;
    m_outputFormat = o.m_outputFormat;
    m_outputRate = o.m_outputRate;
    m_outputChannels = o.m_outputChannels;
    m_expectedSamples = o.m_expectedSamples;
    m_sampleRatio = o.m_sampleRatio;
    m_needsResample = o.m_needsResample;
    // std::atomic has no copy assignment, so each flag is copied with a load and a store.
    m_decoderActive.store(o.m_decoderActive.load());
    m_encoderActive.store(o.m_encoderActive.load());
    m_resamplerActive.store(o.m_resamplerActive.load());
    m_encoderInput = o.m_encoderInput;
    m_artist = o.m_artist;
    m_albumArtist = o.m_albumArtist;
    m_album = o.m_album;
    m_track = o.m_track;
    m_title = o.m_title;
    m_genre = o.m_genre;
    m_date = o.m_date;
    m_comment = o.m_comment;
    // Only the pointers are copied, so both tasks then refer to the same job and engine.
    m_job = o.m_job;
    m_engine = o.m_engine;
    return *this;
}

void EncoderThreadProc(CConversionTask* task) { task->EncodeStage(); }
void ResamplerThreadProc(CConversionTask* task) { task->ResampleStage(); }

void CConversionTask::StartEncoderThread()
{
    // The thread captures this, so the task must stay alive until the thread ends.
    m_job->m_encoderThread.Start([this] { EncoderThreadProc(this); });
}

bool CConversionTask::Convert(ConvJob& job, EngineObjects& engine)
{
    m_job = &job;
    m_engine = &engine;
    // Set before any downstream thread starts, so no stage can take the not-yet-started decode for
    // an ended stream.
    m_decoderActive = true;
    job.m_resamplerThread.Clear();
    job.m_encoderThread.Clear();

    // An unreadable source stops the job before any stage thread starts, and nothing is logged
    // here.
    if (!CheckSourceReadable(m_sourcePath)) {
        job.m_running = false;
        m_decoderActive = false;
        return false;
    }

    if (m_needsResample) {
        // The resampler fills EncoderRing from the decoded data. Without resampling, the encoder
        // reads DecodedRing directly.
        m_encoderInput = &engine.EncoderRing;
        // The resampler starts the encoder thread once its chain is built.
        job.m_resamplerThread.Start([this] { ResamplerThreadProc(this); });
    } else {
        m_encoderInput = &engine.DecodedRing;
        StartEncoderThread();
    }

    bool result = false;
    try {
        // Any other source type leaves the result false, and no error is logged.
        if (m_sourceType == kFormatMp3)
            result = DecodeMp3();
        else if (m_sourceType == kFormatWma)
            result = DecodeWma();
    } catch (...) {
        // Any exception stops the job. PostError logs the message and also keeps it as the first
        // error, if none was kept yet.
        job.m_running = false;
        job.PostError(StrFormat("An error occurred while decoding %s", m_sourcePath.c_str()));
        result = false;
    }

    // End of stream for the stages downstream.
    m_decoderActive = false;
    return result;
}

bool CConversionTask::EncodeStage()
{
    m_encoderActive = true;
    bool result = false;
    try {
        if (m_outputFormat == kFormatMp3)
            result = EncodeMp3();
        else if (m_outputFormat == kFormatWma)
            result = EncodeWma();

        // Tags are written after the encode call, whatever it returned.
        if (m_outputFormat == kFormatMp3)
            WriteMp3Tags();
        else if (m_outputFormat == kFormatWma)
            WriteWmaTags();
    } catch (...) {
        m_job->m_running = false;
        m_job->PostError(StrFormat("An error occurred while encoding %s", m_outputPath.c_str()));
        result = false;
    }
    m_encoderActive = false;
    return result;
}

void CConversionTask::ReportFileProgress(bool final) const
{
    // An empty file or batch reports 0 rather than dividing by zero.
    const uint64_t fileDone = m_job->m_fileSamplesDone.load();
    const uint64_t batchDone = m_job->m_batchSamplesDone.load();
    const uint64_t batchTotal = m_job->m_batchSamplesTotal;
    const double file = m_expectedSamples ? double(fileDone) * 100.0 / double(m_expectedSamples) : 0.0;
    const double total = batchTotal ? double(batchDone) * 100.0 / double(batchTotal) : 0.0;
    m_job->ReportProgress(float(file), float(total), final);
}

// Returns true with n set to the number of samples to take now, and false when the caller should
// ask again. Setting block to 0 marks the last take.
bool CConversionTask::NextEncoderBlock(uint32_t& block, uint32_t& lastReport, uint32_t& n)
{
    // While the batch is paused, no progress is reported and the loop wakes every 100 ms.
    if (m_job->m_paused) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return false;
    }
    const uint32_t now = TickCount();
    // Unsigned subtraction keeps the interval correct when the 32-bit tick count wraps around.
    // Progress is reported at most about every 100 ms.
    if (now - lastReport > 100) {
        lastReport = now;
        ReportFileProgress(false);
    }
    // Look at the producers before the ring: whatever they wrote before they
    // ended is then visible, so the last block misses nothing.
    const bool producersEnded = !ProducersActive();
    const uint32_t available = m_encoderInput->Available();
    // For example, with a block of 4096 and 5000 samples available, n becomes 4096 and the rest
    // stays for the next call.
    if (available >= block) {
        n = block;
        return true;
    }
    // A short block while the producers are still running means more data is coming, so the thread
    // waits 1 ms instead of taking it.
    if (!producersEnded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    }
    // Once the producers have ended, whatever remains is taken, possibly 0 samples. For example,
    // 1200 available gives n = 1200 and block = 0.
    n = available;
    block = 0; // the last block
    return true;
}
