#pragma once
// Writing tag texts into a converted file.

#include <cstdint>
#include <string>

#include "tags/TagFields.h"
#include "tags/TagLibTypes.h"

// One tag from the eight texts, with the encoded-by text where the kind has a place for it.
void FillId3v1(const TagFields& fields, TagLib::ID3v1::Tag& tag);
void FillId3v2(const TagFields& fields, TagLib::ID3v2::Tag& tag);
void FillApe(const TagFields& fields, TagLib::APE::Tag& tag);
void FillAsf(const TagFields& fields, TagLib::ASF::Tag& tag);

struct TagBundle;

// What a file's tags hold: text and other fields, and pictures.
struct TagCount {
    int fields = 0;
    int pictures = 0;
    bool operator==(const TagCount&) const = default;
};

// The tag kinds an MP3 output gets for a source's kinds: the same MPEG kinds,
// and ID3v1 with ID3v2 for any other tag (ASF, Xiph, MP4, RIFF INFO).
uint8_t Mp3OutputTagKinds(uint8_t sourceKinds);

// Writes the tags of Mp3OutputTagKinds(sourceKinds) into an MP3 file and
// strips any other; false when the file cannot be saved. With `all` (every
// field and picture of the source), the ID3v2 tag carries them too, and is
// written whenever `all` holds anything.
// `written`, when given, gets what the saved tags hold.
bool WriteMp3Tags(const std::string& path, uint8_t sourceKinds, const TagFields& fields,
                  const TagBundle* all = nullptr, TagCount* written = nullptr);
// Writes the ASF tag of a WMA file, with `all` as above; false when the file
// cannot be saved.
bool WriteAsfTags(const std::string& path, const TagFields& fields, const TagBundle* all = nullptr,
                  TagCount* written = nullptr);

// The outputs whose tags live in their container.
enum class ContainerTag { Flac, OggVorbis, Opus, Mp4, Wav, Aiff };
// Writes the eight texts, the encoded-by text and, with `all`, every field
// and picture into such a file: Xiph comments and picture blocks, MP4 atoms
// and covr, an ID3v2 chunk (with RIFF INFO for WAV). False when it cannot be
// saved.
bool WriteContainerTags(ContainerTag kind, const std::string& path, const TagFields& fields,
                        const TagBundle* all = nullptr, TagCount* written = nullptr);
bool CountContainerTags(ContainerTag kind, const std::string& path, TagCount& count);
// The iTunes gapless item of an M4A file (iTunSMPB): the encoder's delay and
// padding and the source's length, in samples per channel.
bool WriteMp4Gapless(const std::string& path, uint32_t delay, uint32_t padding, uint64_t samples);

// What the tags of an MP3 (ID3v2, else APE, else ID3v1) or a WMA file hold as
// read from the file; false when the file's tags cannot be read.
bool CountMp3Tags(const std::string& path, TagCount& count);
bool CountAsfTags(const std::string& path, TagCount& count);

// Gives an MP3 file the program's encoded-by text in its ID3v2 tag when it
// has none, leaving every other tag as it is; false when it cannot be saved.
bool AddMp3EncodedBy(const std::string& path);

// Whether this program wrote the file: its encoded-by field (ID3v2 TENC, APE
// "Encoded By", ASF WM/EncodedBy, Xiph ENCODEDBY, MP4 \251too) is the
// program's own text.
bool EncodedByThisProgram(const std::string& path);
