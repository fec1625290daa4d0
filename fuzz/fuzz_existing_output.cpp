// A file of anyone's that stands where an output is to go, read as the skip
// check reads it (the length its headers give, its encoded-by text) and as
// the check after writing reads an output (a full decode, its tags counted).
#include "FuzzSupport.h"
#include "engine/ConvJob.h"
#include "engine/EngineObjects.h"
#include "engine/Formats.h"
#include "engine/OutputCheck.h"
#include "tags/TagWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static EngineObjects engine;
    if (size == 0)
        return 0;
    // The output formats in the selector order of the source types: 0 MP3,
    // 1 WMA, 2 FLAC, 3 Ogg Vorbis, 4 Opus, 5 M4A (AAC), 6 WAV, 7 AIFF.
    static const AudioFormat kOutputs[] = {AudioFormat::Mp3,  AudioFormat::Wma, AudioFormat::Flac, AudioFormat::Ogg,
                                           AudioFormat::Opus, AudioFormat::M4a, AudioFormat::Wav,  AudioFormat::Aiff};
    const AudioFormat format = kOutputs[data[0] % 8];
    const OutputFormat* out = FindOutputFormat(format);
    const std::string path = ScratchFolder() + "/existing." + out->Extension();
    WriteBytes(path, data + 1, size - 1);
    (void)LengthMatches(out->HeaderSeconds(path), 3.0);
    (void)EncodedByThisProgram(path);
    TagCount count;
    (void)out->CountTags(path, count);

    CConversionTask task;
    task.m_outputPath = path;
    task.m_outputFormat = format;
    task.m_outputRate = 44100;
    task.m_outputChannels = 2;
    ConvJob job;
    job.m_running = true;
    (void)VerifyOutput(task, 44100 * 2 * 3, TagCount{}, job, engine);
    return 0;
}
