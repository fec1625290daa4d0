/*
 * Defines the lookup tables that place each of the eight list fields in each tag kind: an ID3v2
 * frame, an APE item with a second name read from other taggers, an ASF slot or attribute with a
 * zero-means-empty flag, and a Xiph comment name. It also defines each kind's encoded-by name and
 * the mapping from a TagField to its string in TagFields. Each table lists the eight fields in
 * kTagFields order.
 */
#include "tags/TagKeys.h"

const char* const kEncodedByText = "Wavorin\r\nhttps://wavorin.org";

// Comment is reached through the break and the final return, so a value outside the enum also
// yields the comment.
std::string& FieldText(TagFields& f, TagField field)
{
    switch (field) {
    case TagField::Artist:
        return f.artist;
    case TagField::AlbumArtist:
        return f.albumArtist;
    case TagField::Album:
        return f.album;
    case TagField::Track:
        return f.track;
    case TagField::Title:
        return f.title;
    case TagField::Genre:
        return f.genre;
    case TagField::Date:
        return f.date;
    case TagField::Comment:
        break;
    }
    return f.comment;
}

// The const overload casts away const only to share the switch; the result comes back as a const
// reference, so nothing is written through it.
const std::string& FieldText(const TagFields& f, TagField field) { return FieldText(const_cast<TagFields&>(f), field); }

const std::array<Id3v2Key, 8> kId3v2Keys = {{
    {TagField::Artist, "TPE1"},
    {TagField::AlbumArtist, "TPE2"},
    {TagField::Album, "TALB"},
    {TagField::Track, "TRCK"},
    {TagField::Title, "TIT2"},
    {TagField::Genre, "TCON"},
    {TagField::Date, "TDRC"},
    {TagField::Comment, "COMM"},
}};
const char* const kId3v2EncodedByFrame = "TENC";

// With `readAlso`, a file whose tagger wrote only "YEAR" still gets its date, and one with only
// "TRACKNUMBER" its track; writes use only the first name.
const std::array<ApeKey, 8> kApeKeys = {{
    {TagField::Artist, "ARTIST", nullptr},
    {TagField::AlbumArtist, "ALBUM ARTIST", "ALBUMARTIST"},
    {TagField::Album, "ALBUM", nullptr},
    {TagField::Track, "TRACK", "TRACKNUMBER"},
    {TagField::Title, "TITLE", nullptr},
    {TagField::Genre, "GENRE", nullptr},
    {TagField::Date, "DATE", "YEAR"},
    {TagField::Comment, "COMMENT", nullptr},
}};
const char* const kApeEncodedByKey = "Encoded By";

// Artist and Title have no attribute because they are written to the content description. Track
// and Date set zeroIsEmpty, so a stored "0" or "0/0" reads as no value. A missing "WM/TrackNumber"
// falls back to "WM/Track".
const std::array<AsfKey, 8> kAsfKeys = {{
    {TagField::Artist, AsfSlot::Author, nullptr, nullptr, false},
    {TagField::AlbumArtist, AsfSlot::Attribute, "WM/AlbumArtist", nullptr, false},
    {TagField::Album, AsfSlot::Attribute, "WM/AlbumTitle", nullptr, false},
    {TagField::Track, AsfSlot::Attribute, "WM/TrackNumber", "WM/Track", true},
    {TagField::Title, AsfSlot::Title, nullptr, nullptr, false},
    {TagField::Genre, AsfSlot::Attribute, "WM/Genre", nullptr, false},
    {TagField::Date, AsfSlot::Attribute, "WM/Year", nullptr, true},
    {TagField::Comment, AsfSlot::Description, "Description", nullptr, false},
}};
const char* const kAsfEncodedByAttribute = "WM/EncodedBy";

// These names are the tag map's key column for the same eight fields.
const std::array<XiphKey, 8> kXiphKeys = {{
    {TagField::Artist, "ARTIST"},
    {TagField::AlbumArtist, "ALBUMARTIST"},
    {TagField::Album, "ALBUM"},
    {TagField::Track, "TRACKNUMBER"},
    {TagField::Title, "TITLE"},
    {TagField::Genre, "GENRE"},
    {TagField::Date, "DATE"},
    {TagField::Comment, "COMMENT"},
}};
const char* const kXiphEncodedByKey = "ENCODEDBY";
