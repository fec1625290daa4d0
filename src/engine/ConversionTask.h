#pragma once
// One file's conversion job: a plain record, copied freely. What changes
// while the file converts lives in its PipelineRun.

#include <cstdint>
#include <string>

#include "base/Types.h"
#include "engine/EncoderChoice.h"
#include "engine/Loudness.h"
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
    // Loudness measured while decoding and written as gain tags; with Album,
    // the album's values follow once its last file is done.
    LoudnessTags m_loudness = LoudnessTags::Off;
    // The album the source belongs to (tasks of one folder with one album
    // tag; the folder's files without one form one too); -1: none assigned.
    int m_album = -1;
    // The samples scaled before encoding to the track's or the album's gain,
    // never above -1 dBTP.
    LoudnessTags m_normalize = LoudnessTags::Off;

    // Its tags are written once its album's gains are known, by the batch.
    // (Normalised to the album, its album values are known before it converts.)
    bool TagsWaitForAlbum() const
    {
        return m_loudness == LoudnessTags::Album && m_album >= 0 && m_normalize != LoudnessTags::Album;
    }

    // Samples of all channels together in one second of output.
    double OutputSamplesPerSecond() const { return double(m_outputRate) * double(m_outputChannels); }
};
