#pragma once
// One file's conversion job: a plain record, copied freely. What changes
// while the file converts lives in its PipelineRun.

#include <cstdint>
#include <string>

#include "base/Types.h"
#include "engine/EncoderChoice.h"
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
    // What the output format encodes with; it set the output's rate and
    // channels from this (OutputFormat::Shape).
    EncoderChoice m_encoder;
    uint64_t m_expectedSamples = 0;
    double m_sampleRatio = 0.0;
    bool m_needsResample = false;
    TagFields m_tags;
    // Every field and picture of the source goes along, not only m_tags.
    bool m_keepAllTags = false;

    // Samples of all channels together in one second of output.
    double OutputSamplesPerSecond() const { return double(m_outputRate) * double(m_outputChannels); }
};
