// A file of anyone's that stands where an output is to go, read as the skip
// check reads it (the length its headers give, its encoded-by text) and as
// the check after writing reads an output (a full decode, its tags counted).
#include "FuzzSupport.h"
#include "engine/ConvJob.h"
#include "engine/EngineObjects.h"
#include "engine/OutputCheck.h"
#include "tags/TagWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static EngineObjects engine;
    if (size == 0)
        return 0;
    // The output formats: an even selector is MP3, an odd one WMA.
    const bool wma = data[0] & 1;
    const std::string path = ScratchFolder() + (wma ? "/existing.wma" : "/existing.mp3");
    WriteBytes(path, data + 1, size - 1);
    (void)LengthMatches(HeaderSeconds(path), 3.0);
    (void)EncodedByThisProgram(path);

    CConversionTask task;
    task.m_outputPath = path;
    task.m_outputFormat = wma ? AudioFormat::Wma : AudioFormat::Mp3;
    task.m_outputRate = 44100;
    task.m_outputChannels = 2;
    ConvJob job;
    job.m_running = true;
    (void)VerifyOutput(task, 44100 * 2 * 3, TagCount{}, job, engine);
    return 0;
}
