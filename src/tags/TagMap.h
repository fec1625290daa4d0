#pragma once
// Where every carried tag field lives in each tag kind: one row per field,
// named by its Vorbis comment name. This is the one table of tag names: the
// list's eight texts (read into the list, written into every output) and
// everything else a file carries (read into a TagBundle, written into the
// outputs) all go through it.

#include <array>
#include <string>

#include "tags/TagFields.h"

struct TagMapRow {
    const char* key;   // the field's name in a TagBundle (Xiph's own)
    const char* mp4;   // atom, or "----:com.apple.iTunes:<name>" for a freeform item
    const char* ape;   // APE item
    const char* id3v2; // frame: "TXXX:<description>", "UFID:<owner>", "COMM", "USLT" or a text frame
    const char* asf;   // attribute; "Author", "Title" and "Description" are the content description's
    const char* riff;  // RIFF INFO chunk; null where it has none
};

extern const std::array<TagMapRow, 27> kTagMap;

// The list's eight texts: each one's row of the tag map, and the names other
// taggers give it, read when the map's own is missing or empty, never written.
// ID3v2's "COMM" and "TCON" go through TagLib's comment and genre, which
// understand their inner layout; ASF's "Author", "Title" and "Description"
// are the content description's.
struct ListFieldKeys {
    TagField field;
    const TagMapRow* row;
    const char* apeAlso;
    const char* asfAlso;
    bool asfZeroIsEmpty; // "0" and "0/0" mean no value
};
// In the order of kTagFields (and of the list's tag columns).
const std::array<ListFieldKeys, 8>& ListFields();
const ListFieldKeys& ListFieldOf(TagField field);

// Where an ASF field lives: the content description's three texts, or an attribute.
enum class AsfSlot { Author, Title, Description, Attribute };
AsfSlot AsfSlotOf(const TagMapRow& row);

// Every converted file names its encoder with kEncodedByText, under these names.
extern const char* const kId3v2EncodedByFrame;
extern const char* const kApeEncodedByKey;
extern const char* const kAsfEncodedByAttribute;
extern const char* const kXiphEncodedByKey;

// The row whose entry for a kind is `name` (case does not matter for texts a
// tagger may spell freely: Xiph names, TXXX descriptions, freeform names,
// APE items, ASF attributes); null when the field has no row.
enum class TagMapKind { Xiph, Mp4, Ape, Id3v2, Asf, Riff };
const TagMapRow* FindTagMapRow(TagMapKind kind, const std::string& name);
const TagMapRow* FindTagMapRowByKey(const std::string& key);

// Fields every converted file gets from the program itself, never carried.
bool IsEncoderField(const std::string& key);
