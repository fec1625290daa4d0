// The decoding stage on a short input: whatever the list read of the file
// becomes the task, and the source format's decoder hands out every sample.
#include <exception>
#include <memory>

#include "FuzzSupport.h"
#include "engine/ConvJob.h"
#include "engine/EngineObjects.h"
#include "engine/Formats.h"
#include "engine/Pipeline.h"
#include "engine/wma/CodecBox.h"
#include "filelist/FileEntryReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static EngineObjects engine;
    static QuietPlatform platform;
    static ProbeContext ctx(platform);
    if (size == 0)
        return 0;
    const std::string path = ScratchFolder() + "/decode." + SourceExtension(data[0]);
    WriteBytes(path, data + 1, size - 1);
    FileTotals totals;
    const FileRow row = ReadFileEntry(ctx, path, totals);
    if (row.info.unreadable)
        return 0;

    CConversionTask task;
    task.m_sourcePath = path;
    task.m_sourceType = row.info.type;
    task.m_sourceRate = int(row.info.sampleRate);
    task.m_sourceChannels = int(row.info.channels);
    ConvJob job;
    job.m_running = true;
    const auto run = PipelineRun::Create(task, job, engine);
    try {
        std::unique_ptr<Decoder> decoder = FindSourceFormat(task.m_sourceType)->OpenDecoder(*run);
        if (!decoder)
            return 0;
        std::vector<int32_t> block(decoder->BlockSamples());
        // A short input gives a bounded number of samples; a decoder that
        // never ends is a fault the time limit catches.
        uint32_t n = 0;
        while (decoder->Read(block.data(), n)) {
        }
        decoder->Finish();
    } catch (const std::exception&) {
        // A refused stream is an answer, not a fault (the pipeline fails the file with its words).
    }
    return 0;
}
