// The MP3 encoding stage: constant bitrate, no bit reservoir, quality 9, with
// the information header written into the finished file.

#include <cstdio>
#include <thread>
#include <vector>

#include "engine/BladeEncoder.h"
#include "engine/ConvJob.h"
#include "engine/ConversionTask.h"
#include "engine/EngineObjects.h"
#include "engine/EngineTypes.h"
#include "settings/AppSettings.h"
#include "settings/EncoderTables.h"

// Mono output takes mono mode whatever the channel setting; otherwise setting 2 gives stereo, 4
// gives dual channel and any other value gives joint stereo, so 2 output channels with setting 3
// give joint stereo.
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

// True only when every byte was written; zero bytes count as success.
bool WriteAll(std::FILE* f, const unsigned char* data, unsigned long bytes)
{
    return std::fwrite(data, 1, bytes, f) == bytes;
}

} // namespace

bool CConversionTask::EncodeMp3()
{
    ConvJob& job = *m_job;
    const AppSettings& settings = *m_engine->settings;
    SampleRing& input = *m_encoderInput;

    BeConfig config;
    config.dwSampleRate = uint32_t(m_outputRate);
    config.nMode = Mp3EncoderMode(m_outputChannels, settings.LameChannel);
    // A stored bitrate index outside the table falls back to the default settings' index, so
    // kMp3Bitrates is never read out of range.
    const int bitsIndex = (settings.LameBits >= 0 && size_t(settings.LameBits) < kMp3BitrateCount)
                              ? settings.LameBits
                              : AppSettings().LameBits;
    config.dwBitrate = uint32_t(kMp3Bitrates[bitsIndex]);

    std::FILE* out = std::fopen(m_outputPath.c_str(), "w+b");
    if (!out) {
        job.PostError(StrFormat("Error creating file %s", m_outputPath.c_str()));
        job.m_running = false;
        return false;
    }

    BladeEncoder encoder;
    unsigned long samplesPerChunk = 0, bufferSize = 0;
    const unsigned long initResult = encoder.beInitStream(config, &samplesPerChunk, &bufferSize);
    if (initResult != BE_ERR_SUCCESS) {
        job.PostError(StrFormat("Error opening encoding stream (%lu)", initResult));
        job.m_running = false;
        encoder.beCloseStream();
        std::fclose(out);
        return false;
    }

    // Splitting follows the channels the encoder opened; samplesPerChunk counts interleaved
    // samples, so stereo halves it per channel.
    const bool stereo = encoder.OpenedChannels() == 2;
    std::vector<unsigned char> outBuf(bufferSize);
    std::vector<int32_t> samples(samplesPerChunk);
    std::vector<float> left(stereo ? samplesPerChunk / 2 : samplesPerChunk);
    std::vector<float> right(stereo ? samplesPerChunk / 2 : 0);
    const double samplesPerSecond = OutputSamplesPerSecond();
    constexpr float kScale = 1.52587890625e-05f; // 2^-16: back to the 16-bit scale

    uint32_t block = uint32_t(samplesPerChunk);
    uint32_t lastReport = TickCount();
    bool streamOpen = true;
    unsigned long outBytes = 0;

    while (job.m_running) {
        uint32_t n = 0;
        if (!NextEncoderBlock(block, lastReport, n))
            continue;
        input.Read(samples.data(), n);

        // Splits interleaved input into two planes: n = 2304 stereo samples give 1152 per channel,
        // the count the encoder is given.
        unsigned long perChannel = n;
        if (stereo) {
            perChannel = n / 2;
            for (unsigned long i = 0; i < perChannel; ++i) {
                left[i] = float(samples[2 * i]) * kScale;
                right[i] = float(samples[2 * i + 1]) * kScale;
            }
        } else {
            for (uint32_t i = 0; i < n; ++i)
                left[i] = float(samples[i]) * kScale;
        }

        const unsigned long r = encoder.beEncodeChunkFloatS16NI(perChannel, left.data(), stereo ? right.data() : nullptr,
                                                                outBuf.data(), &outBytes);
        // A failed chunk closes the stream and clears m_running, so the loop ends at its next
        // check and the flush below is skipped.
        if (r != BE_ERR_SUCCESS) {
            encoder.beCloseStream();
            streamOpen = false;
            job.PostError(StrFormat("beEncodeChunk() failed (%lu)", r));
            job.m_running = false;
        }
        if (!WriteAll(out, outBuf.data(), outBytes)) {
            job.PostError("Output file write error");
            job.m_running = false;
        }
        // Counts n samples of all channels and their length: at 88200 samples per second, 4608
        // samples add about 0.052 s.
        job.AddEncoded(n, float(double(n) / samplesPerSecond));
        if (block == 0)
            break;
    }

    // A failed chunk has already closed the stream; there is nothing to flush.
    if (streamOpen) {
        // Flushes the frames the encoder still holds into outBuf; they are written only when there
        // are any.
        const unsigned long r = encoder.beDeinitStream(outBuf.data(), &outBytes);
        if (r != BE_ERR_SUCCESS) {
            encoder.beCloseStream();
            job.PostError(StrFormat("beExitStream failed (%lu)", r));
            job.m_running = false;
        }
        if (outBytes != 0 && !WriteAll(out, outBuf.data(), outBytes)) {
            job.PostError("Output file write error");
            job.m_running = false;
        }
    }
    encoder.beCloseStream();
    // A close error is reported only while the job still runs, so an earlier error is not followed
    // by a second.
    if (std::fclose(out) != 0 && job.m_running) {
        job.PostError("Output file write error");
        job.m_running = false;
    }
    // Runs after fclose, which flushes the stdio buffer, so the file it opens by path holds every
    // byte written.
    encoder.beWriteInfoTag(m_outputPath);

    ReportFileProgress(true);
    return true;
}
