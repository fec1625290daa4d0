/*
 * Holds the tag map, one row per field that names it in each tag kind (Xiph key, MP4 atom, APE
 * item, ID3v2 frame, ASF name, RIFF INFO chunk), with nullptr where a kind has no place.
 * FindTagMapRow turns a name as found in a tag of one kind into its row, comparing exactly or
 * case-blind by kind and falling back to other taggers' spellings. FindTagMapRowByKey finds a row
 * by its key column. ListFields ties the eight list fields to their rows and extra read names.
 * AsfSlotOf says where a row lives in an ASF tag, and IsEncoderField picks out fields that name an
 * encoder.
 */
#include "tags/TagMap.h"

#include <cstring>
#include <strings.h>

// The text every output stores as its encoder; the next four lines name where it goes in ID3v2,
// APE, ASF and Xiph tags.
const char* const kEncodedByText = "Wavorin\r\nhttps://wavorin.org";
const char* const kId3v2EncodedByFrame = "TENC";
const char* const kApeEncodedByKey = "Encoded By";
const char* const kAsfEncodedByAttribute = "WM/EncodedBy";
const char* const kXiphEncodedByKey = "ENCODEDBY";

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

// Casts away const only to share the switch; the reference handed back is const, so nothing is
// written through it.
const std::string& FieldText(const TagFields& f, TagField field) { return FieldText(const_cast<TagFields&>(f), field); }

// clang-format off
const std::array<TagMapRow, 27> kTagMap = {{
    // key                          mp4                                                   ape                          id3v2                                     asf                            riff
    {"TITLE",                       "\251nam",                                            "TITLE",                     "TIT2",                                   "Title",                       "INAM"},
    {"ARTIST",                      "\251ART",                                            "ARTIST",                    "TPE1",                                   "Author",                      "IART"},
    {"ALBUMARTIST",                 "aART",                                               "ALBUM ARTIST",              "TPE2",                                   "WM/AlbumArtist",              nullptr},
    {"ALBUM",                       "\251alb",                                            "ALBUM",                     "TALB",                                   "WM/AlbumTitle",               "IPRD"},
    {"TRACKNUMBER",                 "trkn",                                               "TRACK",                     "TRCK",                                   "WM/TrackNumber",              "IPRT"},
    {"DISCNUMBER",                  "disk",                                               "Disc",                      "TPOS",                                   "WM/PartOfSet",                nullptr},
    {"DATE",                        "\251day",                                            "DATE",                      "TDRC",                                   "WM/Year",                     "ICRD"},
    {"GENRE",                       "\251gen",                                            "GENRE",                     "TCON",                                   "WM/Genre",                    "IGNR"},
    {"COMMENT",                     "\251cmt",                                            "COMMENT",                   "COMM",                                   "Description",                 "ICMT"},
    {"COMPOSER",                    "\251wrt",                                            "Composer",                  "TCOM",                                   "WM/Composer",                 nullptr},
    {"CONDUCTOR",                   "----:com.apple.iTunes:CONDUCTOR",                    "Conductor",                 "TPE3",                                   "WM/Conductor",                nullptr},
    {"LYRICIST",                    "----:com.apple.iTunes:LYRICIST",                     "Lyricist",                  "TEXT",                                   "WM/Writer",                   nullptr},
    {"PUBLISHER",                   "----:com.apple.iTunes:LABEL",                        "Label",                     "TPUB",                                   "WM/Publisher",                nullptr},
    {"COPYRIGHT",                   "cprt",                                               "Copyright",                 "TCOP",                                   "Copyright",                   "ICOP"},
    {"ISRC",                        "----:com.apple.iTunes:ISRC",                         "ISRC",                      "TSRC",                                   "WM/ISRC",                     nullptr},
    {"BPM",                         "tmpo",                                               "BPM",                       "TBPM",                                   "WM/BeatsPerMinute",           nullptr},
    {"COMPILATION",                 "cpil",                                               "Compilation",               "TCMP",                                   "WM/IsCompilation",            nullptr},
    {"LYRICS",                      "\251lyr",                                            "Lyrics",                    "USLT",                                   "WM/Lyrics",                   nullptr},
    {"REPLAYGAIN_TRACK_GAIN",       "----:com.apple.iTunes:replaygain_track_gain",        "REPLAYGAIN_TRACK_GAIN",     "TXXX:REPLAYGAIN_TRACK_GAIN",             "replaygain_track_gain",       nullptr},
    {"REPLAYGAIN_TRACK_PEAK",       "----:com.apple.iTunes:replaygain_track_peak",        "REPLAYGAIN_TRACK_PEAK",     "TXXX:REPLAYGAIN_TRACK_PEAK",             "replaygain_track_peak",       nullptr},
    {"REPLAYGAIN_ALBUM_GAIN",       "----:com.apple.iTunes:replaygain_album_gain",        "REPLAYGAIN_ALBUM_GAIN",     "TXXX:REPLAYGAIN_ALBUM_GAIN",             "replaygain_album_gain",       nullptr},
    {"REPLAYGAIN_ALBUM_PEAK",       "----:com.apple.iTunes:replaygain_album_peak",        "REPLAYGAIN_ALBUM_PEAK",     "TXXX:REPLAYGAIN_ALBUM_PEAK",             "replaygain_album_peak",       nullptr},
    {"MUSICBRAINZ_TRACKID",         "----:com.apple.iTunes:MusicBrainz Track Id",         "MUSICBRAINZ_TRACKID",       "UFID:http://musicbrainz.org",            "MusicBrainz/Track Id",        nullptr},
    {"MUSICBRAINZ_ALBUMID",         "----:com.apple.iTunes:MusicBrainz Album Id",         "MUSICBRAINZ_ALBUMID",       "TXXX:MusicBrainz Album Id",              "MusicBrainz/Album Id",        nullptr},
    {"MUSICBRAINZ_ARTISTID",        "----:com.apple.iTunes:MusicBrainz Artist Id",        "MUSICBRAINZ_ARTISTID",      "TXXX:MusicBrainz Artist Id",             "MusicBrainz/Artist Id",       nullptr},
    {"MUSICBRAINZ_ALBUMARTISTID",   "----:com.apple.iTunes:MusicBrainz Album Artist Id",  "MUSICBRAINZ_ALBUMARTISTID", "TXXX:MusicBrainz Album Artist Id",       "MusicBrainz/Album Artist Id", nullptr},
    {"MUSICBRAINZ_RELEASEGROUPID",  "----:com.apple.iTunes:MusicBrainz Release Group Id", "MUSICBRAINZ_RELEASEGROUPID","TXXX:MusicBrainz Release Group Id",      "MusicBrainz/Release Group Id",nullptr},
}};
// clang-format on

const std::array<ListFieldKeys, 8>& ListFields()
{
    // Built once, on the first call, from rows looked up by key. The third entry is an extra APE
    // name that is also read, matching kApeKeys' readAlso. For Track and Date, the entries after
    // it repeat kAsfKeys' second ASF name and zero-is-empty flag.
    static const std::array<ListFieldKeys, 8> fields = {{
        {TagField::Artist, FindTagMapRowByKey("ARTIST"), nullptr, nullptr, false},
        {TagField::AlbumArtist, FindTagMapRowByKey("ALBUMARTIST"), "ALBUMARTIST", nullptr, false},
        {TagField::Album, FindTagMapRowByKey("ALBUM"), nullptr, nullptr, false},
        {TagField::Track, FindTagMapRowByKey("TRACKNUMBER"), "TRACKNUMBER", "WM/Track", true},
        {TagField::Title, FindTagMapRowByKey("TITLE"), nullptr, nullptr, false},
        {TagField::Genre, FindTagMapRowByKey("GENRE"), nullptr, nullptr, false},
        {TagField::Date, FindTagMapRowByKey("DATE"), "YEAR", nullptr, true},
        {TagField::Comment, FindTagMapRowByKey("COMMENT"), nullptr, nullptr, false},
    }};
    return fields;
}

// Indexes by the enum's underlying value, so ListFields must stay in TagField order. For example,
// TagField::Date is 6 and gets the DATE row.
const ListFieldKeys& ListFieldOf(TagField field) { return ListFields()[size_t(field)]; }

// Author, Title and Description live in the ASF content description, and any other name is an
// extended attribute. Every row of kTagMap has an ASF name, so constructing the string here never
// sees a null for those rows.
AsfSlot AsfSlotOf(const TagMapRow& row)
{
    const std::string name = row.asf;
    if (name == "Author")
        return AsfSlot::Author;
    if (name == "Title")
        return AsfSlot::Title;
    if (name == "Description")
        return AsfSlot::Description;
    return AsfSlot::Attribute;
}

namespace {

// The Xiph column is the key column itself, since the map's keys are Vorbis comment names. The
// trailing nullptr covers a kind value outside the enum.
const char* Entry(const TagMapRow& row, TagMapKind kind)
{
    switch (kind) {
    case TagMapKind::Xiph:
        return row.key;
    case TagMapKind::Mp4:
        return row.mp4;
    case TagMapKind::Ape:
        return row.ape;
    case TagMapKind::Id3v2:
        return row.id3v2;
    case TagMapKind::Asf:
        return row.asf;
    case TagMapKind::Riff:
        return row.riff;
    }
    return nullptr;
}

} // namespace

// Rows are tried in table order and the first match wins. Only when no column entry matches are
// the per-kind fallbacks below tried.
const TagMapRow* FindTagMapRow(TagMapKind kind, const std::string& name)
{
    for (const TagMapRow& row : kTagMap) {
        const char* entry = Entry(row, kind);
        if (!entry)
            continue;
        // Atoms and frame ids are exact; names people type are not.
        const bool exact = (kind == TagMapKind::Mp4 && std::strncmp(entry, "----:", 5) != 0) ||
                           (kind == TagMapKind::Id3v2 && std::strchr(entry, ':') == nullptr) ||
                           kind == TagMapKind::Riff;
        // Plain MP4 atoms, ID3v2 frame ids without a colon, and all RIFF chunks must match byte
        // for byte. Freeform atoms, described ID3v2 frames, and Xiph, APE and ASF names match
        // case-blind. So "tit2" finds nothing, but "txxx:replaygain_track_gain" finds
        // REPLAYGAIN_TRACK_GAIN, and an APE "Album Artist" finds ALBUMARTIST.
        if (exact ? name == entry : strcasecmp(name.c_str(), entry) == 0)
            return &row;
    }
    // Common spellings of other taggers.
    if (kind == TagMapKind::Xiph) {
        // Compared case-blind and resolved through the key column. For example, a Vorbis comment
        // named "Year" gets the DATE row and "Tempo" the BPM row.
        static const std::pair<const char*, const char*> aliases[] = {
            {"ALBUM ARTIST", "ALBUMARTIST"}, {"UNSYNCEDLYRICS", "LYRICS"}, {"DESCRIPTION", "COMMENT"},
            {"YEAR", "DATE"},                {"TEMPO", "BPM"},             {"LABEL", "PUBLISHER"}};
        for (const auto& [alias, key] : aliases)
            if (strcasecmp(name.c_str(), alias) == 0)
                return FindTagMapRowByKey(key);
    }
    // APE items named as other taggers write them resolve to the list field's row. For example,
    // "TRACKNUMBER" gives the TRACK row and "YEAR" the DATE row.
    if (kind == TagMapKind::Ape)
        for (const ListFieldKeys& f : ListFields())
            if (f.apeAlso && strcasecmp(name.c_str(), f.apeAlso) == 0)
                return f.row;
    // A RIFF ITRK chunk is read as the track number, just as IPRT is, and the exact comparison
    // applies to it too.
    if (kind == TagMapKind::Riff && name == "ITRK")
        return FindTagMapRowByKey("TRACKNUMBER");
    // No column and no fallback holds the name, so the field has no row in the tag map.
    return nullptr;
}

// Exact, case-sensitive comparison against the key column, so callers must spell keys as the table
// does; an unknown key gives nullptr.
const TagMapRow* FindTagMapRowByKey(const std::string& key)
{
    for (const TagMapRow& row : kTagMap)
        if (key == row.key)
            return &row;
    return nullptr;
}

bool IsEncoderField(const std::string& key)
{
    // iTunSMPB gives the source encoder's delay and padding: carried over it
    // would cut the output's own audio.
    static const char* const names[] = {"ENCODER", "ENCODED-BY", "ENCODEDBY", "ENCODED BY", "ENCODING", "VENDOR",
                                        "ITUNSMPB"};
    // Case-blind match against the fixed list. For example, "Encoded By", "encodedby" and
    // "iTunSMPB" are all encoder fields, while "ENCODER_OPTIONS" is not.
    for (const char* n : names)
        if (strcasecmp(key.c_str(), n) == 0)
            return true;
    return false;
}
