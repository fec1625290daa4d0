#pragma once
// The eight tag texts the program shows and carries over, and the kinds of
// tag a file can hold.

#include <array>
#include <cstdint>
#include <string>

struct TagFields {
    std::string artist, albumArtist, album, track, title, genre, date, comment;
};

enum class TagField { Artist, AlbumArtist, Album, Track, Title, Genre, Date, Comment };
constexpr std::array<TagField, 8> kTagFields = {TagField::Artist, TagField::AlbumArtist, TagField::Album,
                                                TagField::Track,  TagField::Title,       TagField::Genre,
                                                TagField::Date,   TagField::Comment};

std::string& FieldText(TagFields& fields, TagField field);
const std::string& FieldText(const TagFields& fields, TagField field);

// Tag kinds a file carries, as bits.
enum TagKind : uint8_t {
    kTagId3v1 = 1,
    kTagId3v2 = 2,
    kTagApe = 4,
    kTagAsf = 8,
    kTagXiph = 16,     // Vorbis comments (FLAC, Ogg Vorbis, Opus)
    kTagMp4 = 32,      // iTunes atoms
    kTagRiffInfo = 64, // WAV's INFO list
    kTagAiffText = 128, // AIFF's NAME, AUTH, "(c) " and ANNO chunks
};

// Every converted file names its encoder with this text.
extern const char* const kEncodedByText;
