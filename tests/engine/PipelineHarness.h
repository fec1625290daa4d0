#pragma once
// Runs conversion tasks through the engine the way the batch does, without
// the batch driver: rings reset, Convert on its own thread, then the stage
// threads waited for.

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/ConvJob.h"
#include "engine/ConversionTask.h"
#include "engine/EngineObjects.h"
#include "engine/Pipeline.h"

struct Pipeline {
    std::unique_ptr<EngineObjects> engine;
    RecordingReporter reporter;
    ConvJob job;
    CConversionTask task;
    std::shared_ptr<PipelineRun> run;
    bool convertResult = false;

    Pipeline();
    // Starts the task on a batch-like thread and returns at once.
    void Start(const CConversionTask& t);
    // Waits for the batch thread and both stage threads; false on timeout.
    bool Wait(unsigned ms = 60000);
    // Start + Wait; a run that does not end in time is stopped (false).
    bool Run(const CConversionTask& t, unsigned ms = 60000);
};

// The last progress report of the file was the final one.
bool HasFinalReport(const RecordingReporter& reporter);

CConversionTask MakeTask(const std::string& source, AudioFormat sourceType, int sourceRate, int sourceChannels,
                         const std::string& output, AudioFormat outputFormat, int outputRate, int outputChannels,
                         double sourceSeconds);

// An MP3 frame header, as an independent reader sees it.
struct Mp3Frame {
    int version = 0; // 1, 2 or 25 (2.5)
    int bitrate = 0; // kbit/s
    int sampleRate = 0;
    int mode = 0;   // 0 stereo, 1 joint, 2 dual, 3 mono
    int length = 0; // bytes
};
// Frame headers of the file from its first byte on (no ID3v2 skipping: our
// outputs start with the audio).
std::vector<Mp3Frame> ReadMp3Frames(const std::vector<unsigned char>& bytes, size_t maxFrames = 8);
bool FirstFrameHasInfoTag(const std::vector<unsigned char>& bytes);
