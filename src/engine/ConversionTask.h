#pragma once
// One file's conversion job: a plain record, copied freely. What changes
// while the file converts lives in its PipelineRun.

#include <cstdint>
#include <string>

#include "base/Types.h"
#include "tags/TagFields.h"

struct CConversionTask {
    std::string m_sourcePath;
    AudioFormat m_sourceType = AudioFormat::None;
    int m_sourceRate = -1;
    int m_sourceChannels = -1;
    uint8_t m_sourceTags = 0; // TagKind bits
    // The source's length by its headers, all channels (0: unknown).
    uint64_t m_sourceSamples = 0;
    std::string m_outputPath;
    AudioFormat m_outputFormat = AudioFormat::None;
    int m_outputRate = -1;
    int m_outputChannels = -1;
    // MP3 outputs: constant bitrate in kbit/s and the channel-mode setting (LameChannel).
    int m_mp3Bitrate = 128;
    int m_mp3ChannelMode = 0;
    // WMA outputs: the profile's number; negative for the one the writer has
    // selected already.
    int m_wmaProfile = -1;
    uint64_t m_expectedSamples = 0;
    double m_sampleRatio = 0.0;
    bool m_needsResample = false;
    TagFields m_tags;
    // Every field and picture of the source goes along, not only m_tags.
    bool m_keepAllTags = false;

    // Samples of all channels together in one second of output.
    double OutputSamplesPerSecond() const { return double(m_outputRate) * double(m_outputChannels); }
};
