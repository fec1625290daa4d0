#pragma once
// Reading the tag texts of a file. Each field reader fills only fields that
// are still empty, so reading several tags of one file in order gives the
// first tag that has a value its field.

#include <cstdint>
#include <optional>
#include <string>

#include "tags/TagFields.h"
#include "tags/TagLibTypes.h"

void ReadId3v2Fields(const TagLib::ID3v2::Tag& tag, TagFields& fields);
void ReadApeFields(const TagLib::APE::Tag& tag, TagFields& fields);
void ReadId3v1Fields(const TagLib::ID3v1::Tag& tag, TagFields& fields);
void ReadAsfFields(const TagLib::ASF::Tag& tag, TagFields& fields);

// What a file's tags say, for its list row.
struct FileTags {
    std::string label; // the Tag cell: "ID3v2.4  APEv2  ID3v1", "WMA" or ""
    uint8_t kinds = 0; // TagKind bits of the tags that count
    TagFields fields;
    // ASF files: the sample rate of TagLib's audio properties, when it has them.
    std::optional<int> propertiesRate;
    // ReplayGain gains in dB (an Opus file's R128 gains as the same), when
    // the tags hold them.
    std::optional<double> trackGain, albumGain;
};

// An MPEG file: ID3v2 (when not empty) over APE over ID3v1 (when not empty).
FileTags ReadMpegFileTags(const std::string& path);
// An ASF file: its tag, when not empty.
FileTags ReadAsfFileTags(const std::string& path);
// Any other file TagLib reads (FLAC, Ogg, Opus, M4A, WAV, AIFF): its tags
// through the tag map; several values of a field joined by "; ".
FileTags ReadOtherFileTags(const std::string& path);

// An ASF attribute's text; numbers as their decimal value.
std::string AsfAttributeText(const TagLib::ASF::Attribute& a);

// The average bitrate TagLib reads from the audio properties, in kbit/s; 0
// when unknown.
int ReadBitrateKbps(const std::string& path);
