#pragma once
// Where every carried tag field lives in each tag kind: one row per field,
// named by its Vorbis comment name. Reading any kind into a TagBundle and
// writing a TagBundle into ID3v2 or ASF both go through this table.

#include <array>
#include <string>

struct TagMapRow {
    const char* key;   // the field's name in a TagBundle (Xiph's own)
    const char* mp4;   // atom, or "----:com.apple.iTunes:<name>" for a freeform item
    const char* ape;   // APE item
    const char* id3v2; // frame: "TXXX:<description>", "UFID:<owner>", "COMM", "USLT" or a text frame
    const char* asf;   // attribute; "Author", "Title" and "Description" are the content description's
    const char* riff;  // RIFF INFO chunk; null where it has none
};

extern const std::array<TagMapRow, 27> kTagMap;

// The row whose entry for a kind is `name` (case does not matter for texts a
// tagger may spell freely: Xiph names, TXXX descriptions, freeform names,
// APE items, ASF attributes); null when the field has no row.
enum class TagMapKind { Xiph, Mp4, Ape, Id3v2, Asf, Riff };
const TagMapRow* FindTagMapRow(TagMapKind kind, const std::string& name);
const TagMapRow* FindTagMapRowByKey(const std::string& key);

// Fields every converted file gets from the program itself, never carried.
bool IsEncoderField(const std::string& key);
