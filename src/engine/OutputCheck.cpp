/*
 * Reads a finished output back before it counts as converted. VerifyOutput turns the output into a
 * source task with ReadBackTask, decodes it fully with the decoder of the format the output reads
 * back as, and compares the per-channel sample count with what was encoded, allowing one encoded
 * frame; only then does CheckTags compare tag counts. HeaderSeconds and LengthMatches judge an
 * existing file from its header length alone, and VerifiedLine words a check that passed.
 */
#include "engine/OutputCheck.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "base/Strings.h"
#include "base/TimeText.h"
#include "engine/ConvJob.h"
#include "engine/Formats.h"
#include "engine/Pipeline.h"
#include "engine/ffmpeg/AudioReader.h"

CConversionTask ReadBackTask(const CConversionTask& task)
{
    CConversionTask back;
    back.m_sourcePath = task.m_outputPath;
    // Without a known output format the source type keeps its default.
    if (const OutputFormat* out = FindOutputFormat(task.m_outputFormat))
        back.m_sourceType = out->ReadBackFormat();
    back.m_sourceRate = task.m_outputRate;
    back.m_sourceChannels = task.m_outputChannels;
    return back;
}

bool CheckTags(const CConversionTask& task, const TagCount& written, OutputCheck& check)
{
    const OutputFormat* out = FindOutputFormat(task.m_outputFormat);
    if (!out || !out->CountTags(task.m_outputPath, check.tags)) {
        check.problem = "its tags cannot be read";
        return false;
    }
    // Both the field count and the picture count must match; a mismatch names both counts on each
    // side.
    if (!(check.tags == written)) {
        check.problem = StrFormat("its tags hold %s and %s of the %s and %s written",
                                  CountedText(check.tags.fields, "field", "fields").c_str(),
                                  CountedText(check.tags.pictures, "picture", "pictures").c_str(),
                                  CountedText(written.fields, "field", "fields").c_str(),
                                  CountedText(written.pictures, "picture", "pictures").c_str());
        return false;
    }
    return true;
}

OutputCheck VerifyOutput(const CConversionTask& task, uint64_t encodedSamples, const TagCount& written, ConvJob& job,
                         EngineObjects& engine, bool checkTags)
{
    OutputCheck check;
    const OutputFormat* out = FindOutputFormat(task.m_outputFormat);
    const SourceFormat* in = out ? FindSourceFormat(out->ReadBackFormat()) : nullptr;
    // Floors of 1 keep the divisions below from dividing by zero.
    const int channels = std::max(1, task.m_outputChannels);
    const int rate = std::max(1, task.m_outputRate);
    if (!out || !in) {
        check.problem = "the output's format cannot be read back";
        return check;
    }

    const CConversionTask back = ReadBackTask(task);
    uint64_t decoded = 0;
    try {
        const std::shared_ptr<PipelineRun> run = PipelineRun::Create(back, job, engine);
        std::unique_ptr<Decoder> decoder = in->OpenDecoder(*run);
        if (!decoder) {
            check.problem = "it does not open for decoding";
            return check;
        }
        std::vector<int32_t> block(decoder->BlockSamples());
        for (bool more = true; more;) {
            // A stopped batch ends the read with stopped set and problem left empty.
            if (!job.Running()) {
                check.stopped = true;
                return check;
            }
            uint32_t n = 0;
            more = decoder->Read(block.data(), n);
            decoded += n;
        }
        decoder->Finish();
    } catch (const std::exception& e) {
        check.problem = StrFormat("it does not decode: %s", e.what());
        return check;
    }
    // Seconds count all channels: 10,584,000 samples at 44100 Hz stereo are 120 s.
    check.seconds = double(decoded) / (double(rate) * channels);

    // One encoded frame, at the rate the file holds (a WMA profile may have
    // its own), counted at the rate it was decoded to.
    const int encodedRate = std::max(1, out->FileRate(task.m_outputPath, rate));
    // A frame's sample count at the file's rate, rescaled to the decode rate: 1152 samples at
    // 48000 Hz read back at 44100 Hz count as 1058.4.
    const double frameLength = double(out->FrameSamples(encodedRate)) * rate / encodedRate;
    // Both counts are per channel, so the tolerance is one frame whatever the channel count.
    const double frames = double(decoded / uint64_t(channels));
    const double expected = double(encodedSamples / uint64_t(channels));
    if (std::fabs(frames - expected) > frameLength) {
        check.problem = StrFormat("it decodes to %s, %s was encoded", FormatHmsCs(check.seconds).c_str(),
                                  FormatHmsCs(expected / rate).c_str());
        return check;
    }
    // Tags are compared only once the audio has passed.
    if (checkTags && !CheckTags(task, written, check))
        return check;
    check.ok = true;
    return check;
}

double HeaderSeconds(const std::string& path)
{
    try {
        const AudioReader reader(path);
        const double seconds = reader.DurationSeconds();
        // A length of zero or less, or a file that cannot be read, gives -1.
        return seconds > 0 ? seconds : -1.0;
    } catch (const std::exception&) {
        return -1.0;
    }
}

// A negative header never matches; for 200 s expected the allowance is 0.15 + 1.0 = 1.15 s.
bool LengthMatches(double header, double expected)
{
    // Headers round to their own units, and a length told by an MP3's
    // information header leaves out the encoder's delay and padding.
    return header >= 0 && std::fabs(header - expected) <= 0.15 + 0.005 * expected;
}

std::string VerifiedLine(const OutputCheck& check)
{
    return StrFormat("Verified: %s, %s, %s.", FormatHmsCs(check.seconds).c_str(),
                     CountedText(check.tags.fields, "tag field", "tag fields").c_str(),
                     CountedText(check.tags.pictures, "picture", "pictures").c_str());
}
