#include "tags/TagMap.h"

#include <cstring>
#include <strings.h>

// clang-format off
const std::array<TagMapRow, 27> kTagMap = {{
    // key                          mp4                                                   ape                          id3v2                                     asf                            riff
    {"TITLE",                       "\251nam",                                            "Title",                     "TIT2",                                   "Title",                       "INAM"},
    {"ARTIST",                      "\251ART",                                            "Artist",                    "TPE1",                                   "Author",                      "IART"},
    {"ALBUMARTIST",                 "aART",                                               "Album Artist",              "TPE2",                                   "WM/AlbumArtist",              nullptr},
    {"ALBUM",                       "\251alb",                                            "Album",                     "TALB",                                   "WM/AlbumTitle",               "IPRD"},
    {"TRACKNUMBER",                 "trkn",                                               "Track",                     "TRCK",                                   "WM/TrackNumber",              "IPRT"},
    {"DISCNUMBER",                  "disk",                                               "Disc",                      "TPOS",                                   "WM/PartOfSet",                nullptr},
    {"DATE",                        "\251day",                                            "Year",                      "TDRC",                                   "WM/Year",                     "ICRD"},
    {"GENRE",                       "\251gen",                                            "Genre",                     "TCON",                                   "WM/Genre",                    "IGNR"},
    {"COMMENT",                     "\251cmt",                                            "Comment",                   "COMM",                                   "Description",                 "ICMT"},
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

namespace {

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
        if (exact ? name == entry : strcasecmp(name.c_str(), entry) == 0)
            return &row;
    }
    // Common spellings of other taggers.
    if (kind == TagMapKind::Xiph) {
        static const std::pair<const char*, const char*> aliases[] = {
            {"ALBUM ARTIST", "ALBUMARTIST"}, {"UNSYNCEDLYRICS", "LYRICS"}, {"DESCRIPTION", "COMMENT"},
            {"YEAR", "DATE"},                {"TEMPO", "BPM"},             {"LABEL", "PUBLISHER"}};
        for (const auto& [alias, key] : aliases)
            if (strcasecmp(name.c_str(), alias) == 0)
                return FindTagMapRowByKey(key);
    }
    if (kind == TagMapKind::Ape && strcasecmp(name.c_str(), "ALBUMARTIST") == 0)
        return FindTagMapRowByKey("ALBUMARTIST");
    if (kind == TagMapKind::Ape && strcasecmp(name.c_str(), "TRACKNUMBER") == 0)
        return FindTagMapRowByKey("TRACKNUMBER");
    if (kind == TagMapKind::Riff && name == "ITRK")
        return FindTagMapRowByKey("TRACKNUMBER");
    return nullptr;
}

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
    for (const char* n : names)
        if (strcasecmp(key.c_str(), n) == 0)
            return true;
    return false;
}
