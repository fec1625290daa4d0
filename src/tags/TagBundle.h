#pragma once
// Everything a file's tags carry beyond the list's eight texts: every field
// of the tag map and every custom field, several values where the tag holds
// several, and every picture. Read from any source kind, written into ID3v2
// and ASF through the tag map.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tags/TagLibTypes.h"

struct TagPicture {
    std::string mime;        // "image/jpeg"; empty when the tag does not say
    int type = 3;            // the ID3v2/FLAC picture type (3 front cover, 4 back cover, ...)
    std::string description;
    std::string data;
};

// An ID3v2 frame without a place in the tag map (POPM, PRIV, TSOA, TLEN, a
// described COMM, ...), kept as its source wrote it so that an ID3v2 output
// gets it unchanged.
struct RawId3v2Frame {
    std::string name;     // "POPM", "COMM:iTunNORM", ...
    std::string data;     // the frame, header included, as rendered by its tag's version
    unsigned version = 4; // that version (3 or 4)
};

struct TagBundle {
    // Field name (the tag map's key, else the custom field's name in upper
    // case) to its values, in the order first read.
    std::vector<std::pair<std::string, std::vector<std::string>>> fields;
    std::vector<TagPicture> pictures;
    // ID3v2 frames only an ID3v2 output takes.
    std::vector<RawId3v2Frame> rawId3v2;
    // Names of what the source holds that no output kind has a place for.
    std::vector<std::string> skipped;
    // Fields whose text was not UTF-8 and was read as Latin-1.
    std::vector<std::string> notUtf8;
    // Fields larger than kMaxTextField or kMaxPicture, left out.
    std::vector<std::string> tooLarge;
    // The output's length, when known: a TLEN frame goes along only when it
    // gives that length.
    double outputSeconds = -1;
    // The tags read: the Tag cell's text ("Xiph", "MP4", "ID3v2.4  RIFF INFO")
    // and their TagKind bits.
    std::string label;
    uint8_t kinds = 0;

    bool Empty() const { return fields.empty() && pictures.empty() && rawId3v2.empty(); }
    const std::vector<std::string>* Find(const std::string& key) const;
    // A value of a field; an empty one, or one the field holds already (a
    // WMA holds its title twice), adds nothing.
    void Add(const std::string& key, const std::string& value);
    // Takes out every field whose key `drop` picks.
    void RemoveFields(const std::function<bool(const std::string& key)>& drop);
    // Keeps the first fields that hold at most `room` values in all; gives
    // the names of the fields left out.
    std::vector<std::string> KeepValues(size_t room);
    // A later tag of the same file: only fields (and pictures) the earlier
    // tags lack come from it.
    void Merge(TagBundle later);

private:
    // Where each field is in `fields`, and every key and value added: a
    // file with a hundred thousand fields is read in linear time.
    std::unordered_map<std::string, size_t> m_index;
    std::unordered_set<std::string> m_values;
};

// The tags of any source file TagLib reads (MP3, WMA, FLAC, Ogg, Opus, M4A,
// WAV, AIFF). Never throws; a file it cannot read gives an empty bundle.
TagBundle ReadTagBundle(const std::string& path);

// The bundle's fields and pictures into a tag that already holds the eight
// texts: fields of the eight get their several values, the others their
// frames or attributes (a custom field as TXXX or an attribute of its name).
void AddBundleToId3v2(const TagBundle& bundle, TagLib::ID3v2::Tag& tag);
void AddBundleToAsf(const TagBundle& bundle, TagLib::ASF::Tag& tag);

// Whether a bundle's field is one of the list's eight texts, which every
// output writes from the task's fields first.
bool IsListField(const std::string& key);

// Values joined as one text, as the list shows several artists.
std::string JoinValues(const std::vector<std::string>& values);
