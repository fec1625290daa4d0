#pragma once
// Where each tag field lives in each kind of tag. Reading (the list's cells)
// and writing (tag transfer) both go through these tables.

#include <array>

#include "tags/TagFields.h"

// ID3v2: one text frame per field. "COMM" and "TCON" are read through
// TagLib's comment and genre, which understand their inner layout (language,
// numbered genres); "COMM" is written as the tag's comment.
struct Id3v2Key {
    TagField field;
    const char* frame;
};
extern const std::array<Id3v2Key, 8> kId3v2Keys;
extern const char* const kId3v2EncodedByFrame;

// APE: one item per field; `readAlso` is a name other taggers use, read when
// the item of `key` is missing or empty, never written.
struct ApeKey {
    TagField field;
    const char* key;
    const char* readAlso;
};
extern const std::array<ApeKey, 8> kApeKeys;
extern const char* const kApeEncodedByKey;

// ASF: artist and title live in the content description; every other field is
// an extended attribute. The comment is read from the content description's
// description and written as the attribute "Description".
enum class AsfSlot { Author, Title, Description, Attribute };
struct AsfKey {
    TagField field;
    AsfSlot slot;
    const char* attribute; // the attribute written (and read, for Attribute slots)
    const char* readAlso;  // read when `attribute` is missing
    bool zeroIsEmpty;      // "0" and "0/0" mean no value
};
extern const std::array<AsfKey, 8> kAsfKeys;
extern const char* const kAsfEncodedByAttribute;

// Xiph comments (FLAC, Ogg Vorbis, Opus): one field per text, named as in the
// tag map, whose MP4 column gives the same field's atom.
struct XiphKey {
    TagField field;
    const char* key;
};
extern const std::array<XiphKey, 8> kXiphKeys;
extern const char* const kXiphEncodedByKey;
