/*
 * Reads the tag texts, ReplayGain gains, tag labels and bitrate of audio files through TagLib. The
 * per-tag field readers walk ListFields and offer each text only to fields still empty, so the
 * order in which they are called sets which tag wins; ReadMpegFileTags calls them as ID3v2, APE,
 * ID3v1. Gains come afterwards from ReadGains, which also fills only gains still unset, through a
 * lookup lambda written for each tag kind. ReadOtherFileTags takes everything from ReadTagBundle
 * instead.
 */
#include "tags/TagReader.h"

#include <functional>

#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/mpegfile.h>

#include "base/Numbers.h"
#include "base/Strings.h"
#include "tags/OverlaidStream.h"
#include "tags/TagBundle.h"
#include "tags/TagMap.h"

namespace {

// to8Bit(true) yields UTF-8, the encoding every text in TagFields uses.
std::string Utf8(const TagLib::String& s) { return s.to8Bit(true); }

// The first non-empty text a field gets is its value.
void Offer(TagFields& fields, TagField field, const std::string& text)
{
    // An empty offered text leaves the field open, so a later tag can still fill it.
    std::string& value = FieldText(fields, field);
    if (value.empty())
        value = text;
}

} // namespace

// Numeric attributes (a WM/TrackNumber stored as a number, as many taggers
// do) read as their decimal value, not as nothing.
std::string AsfAttributeText(const TagLib::ASF::Attribute& a)
{
    // Any other attribute type goes through toString; a DWord 7 reads "7".
    switch (a.type()) {
    case TagLib::ASF::Attribute::DWordType:
        return std::to_string(a.toUInt());
    case TagLib::ASF::Attribute::QWordType:
        return std::to_string(a.toULongLong());
    case TagLib::ASF::Attribute::WordType:
        return std::to_string(a.toUShort());
    default:
        return Utf8(a.toString());
    }
}

void ReadId3v2Fields(const TagLib::ID3v2::Tag& tag, TagFields& fields)
{
    const TagLib::ID3v2::FrameListMap& frames = tag.frameListMap();
    for (const ListFieldKeys& k : ListFields()) {
        // Copied into a std::string so the comparisons below compare text, not pointers.
        const std::string id = k.row->id3v2;
        if (id == "COMM") {
            Offer(fields, k.field, Utf8(tag.comment()));
        } else if (id == "TCON") {
            Offer(fields, k.field, Utf8(tag.genre()));
        } else {
            // Only the first frame with the identifier counts, read through the frame's toString.
            const auto it = frames.find(k.row->id3v2);
            if (it != frames.end() && !it->second.isEmpty())
                Offer(fields, k.field, Utf8(it->second.front()->toString()));
        }
    }
}

void ReadApeFields(const TagLib::APE::Tag& tag, TagFields& fields)
{
    const TagLib::APE::ItemListMap& items = tag.itemListMap();
    // A null key (no APE entry, or no other name) and an item that is present but empty both count
    // as missing.
    auto item = [&](const char* key, std::string& text) {
        if (!key)
            return false;
        const auto it = items.find(key);
        if (it == items.end() || it->second.isEmpty())
            return false;
        text = Utf8(it->second.toString());
        return true;
    };
    for (const ListFieldKeys& k : ListFields()) {
        std::string text;
        // The map's own item wins; apeAlso is read only when that item is missing or empty.
        if (item(k.row->ape, text) || item(k.apeAlso, text))
            Offer(fields, k.field, text);
    }
}

// The mapping is fixed, and album artist is never filled. A track or year of 0 means none, so it
// is skipped rather than offered as "0".
void ReadId3v1Fields(const TagLib::ID3v1::Tag& tag, TagFields& fields)
{
    Offer(fields, TagField::Artist, Utf8(tag.artist()));
    Offer(fields, TagField::Album, Utf8(tag.album()));
    if (tag.track() != 0)
        Offer(fields, TagField::Track, StrFormat("%u", tag.track()));
    Offer(fields, TagField::Title, Utf8(tag.title()));
    Offer(fields, TagField::Genre, Utf8(tag.genre()));
    if (tag.year() != 0)
        Offer(fields, TagField::Date, StrFormat("%u", tag.year()));
    Offer(fields, TagField::Comment, Utf8(tag.comment()));
}

void ReadAsfFields(const TagLib::ASF::Tag& tag, TagFields& fields)
{
    const TagLib::ASF::AttributeListMap& attributes = tag.attributeListMap();
    auto attribute = [&](const char* name, std::string& text) {
        if (!name)
            return false;
        const auto it = attributes.find(name);
        if (it == attributes.end() || it->second.isEmpty())
            return false;
        text = AsfAttributeText(it->second.front());
        return true;
    };
    for (const ListFieldKeys& k : ListFields()) {
        std::string text;
        // Author, Title and Description come from the content description's fixed texts; only the
        // Attribute slot looks up names.
        switch (AsfSlotOf(*k.row)) {
        case AsfSlot::Author:
            text = Utf8(tag.artist());
            break;
        case AsfSlot::Title:
            text = Utf8(tag.title());
            break;
        case AsfSlot::Description:
            text = Utf8(tag.comment());
            break;
        case AsfSlot::Attribute:
            // The other name counts only when the first is missing.
            if (!attribute(k.row->asf, text))
                attribute(k.asfAlso, text);
            break;
        }
        // For a flagged field, a stored 0 is dropped, so a later tag can still give the field a
        // value.
        if (k.asfZeroIsEmpty && (text == "0" || text == "0/0"))
            continue;
        Offer(fields, k.field, text);
    }
}

namespace {

// A ReplayGain field's text as dB ("-6.52 dB").
std::optional<double> GainOf(const std::string& text) { return LeadingReal(text); }

// An Opus R128 gain (Q7.8 dB to -23 LUFS) as the ReplayGain gain (to -18 LUFS).
std::optional<double> GainOfR128(const std::string& text)
{
    // Example: "-1280" is -1280/256 = -5 dB to -23 LUFS, and +5 gives 0 dB to -18 LUFS.
    const std::optional<double> q78 = LeadingReal(text);
    return q78 ? std::optional<double>(*q78 / 256.0 + 5.0) : std::nullopt;
}

// Looks a gain field up by its upper-case name in whatever `find` reads;
// the tag's own spelling may be lower case.
void ReadGains(FileTags& out, const std::function<std::optional<std::string>(const std::string&)>& find)
{
    // R128 is read only when the ReplayGain name is absent; a ReplayGain text that is present but
    // not numeric gives no gain, and R128 is not tried.
    auto gain = [&](const char* replayGain, const char* r128) -> std::optional<double> {
        if (const auto text = find(replayGain))
            return GainOf(*text);
        if (const auto text = find(r128))
            return GainOfR128(*text);
        return std::nullopt;
    };
    // A gain set by an earlier tag is kept, so for MPEG files ID3v2 wins over APE.
    if (!out.trackGain)
        out.trackGain = gain("REPLAYGAIN_TRACK_GAIN", "R128_TRACK_GAIN");
    if (!out.albumGain)
        out.albumGain = gain("REPLAYGAIN_ALBUM_GAIN", "R128_ALBUM_GAIN");
}

} // namespace

FileTags ReadMpegFileTags(const std::string& path)
{
    FileTags out;
    OverlaidStream stream(path);
    // The final false skips reading audio properties.
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    TagLib::ID3v2::Tag* id3v2 = file.ID3v2Tag(false);
    const bool useId3v2 = id3v2 && !id3v2->isEmpty();
    if (useId3v2) {
        // Example: an ID3v2.4 tag adds "ID3v2.4  "; the two spaces separate it from the next
        // label.
        out.label += StrFormat("ID3v2.%u  ", id3v2->header()->majorVersion());
        out.kinds |= kTagId3v2;
    }
    TagLib::APE::Tag* ape = file.APETag(false);
    if (ape) {
        // The footer's version is 2000 for APEv2, so dividing by 1000 gives 2. An APE tag counts
        // even when it is empty.
        out.label += StrFormat("APEv%u  ", ape->footer()->version() / 1000);
        out.kinds |= kTagApe;
    }
    TagLib::ID3v1::Tag* id3v1 = file.ID3v1Tag(false);
    const bool useId3v1 = id3v1 && !id3v1->isEmpty();
    if (useId3v1) {
        out.label += "ID3v1";
        out.kinds |= kTagId3v1;
    }
    // The call order fixes precedence: ID3v2, then APE, then ID3v1.
    if (useId3v2)
        ReadId3v2Fields(*id3v2, out.fields);
    if (ape)
        ReadApeFields(*ape, out.fields);
    if (useId3v1)
        ReadId3v1Fields(*id3v1, out.fields);
    if (useId3v2)
        ReadGains(out, [&](const std::string& name) -> std::optional<std::string> {
            // A TXXX frame's field list holds the description first and the value second, so a
            // frame without a value is skipped. Descriptions are compared upper-cased.
            for (const TagLib::ID3v2::Frame* f : id3v2->frameList("TXXX"))
                if (const auto* u = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(f))
                    if (UpperAscii(Utf8(u->description())) == name && u->fieldList().size() > 1)
                        return Utf8(u->fieldList()[1]);
            return std::nullopt;
        });
    if (ape)
        ReadGains(out, [&](const std::string& name) -> std::optional<std::string> {
            // Only text items count; binary and locator items are skipped.
            for (const auto& [key, item] : ape->itemListMap())
                if (UpperAscii(Utf8(key)) == name && item.type() == TagLib::APE::Item::Text)
                    return Utf8(item.toString());
            return std::nullopt;
        });
    return out;
}

FileTags ReadAsfFileTags(const std::string& path)
{
    FileTags out;
    TagLib::ASF::File file(path.c_str(), false);
    if (const TagLib::ASF::Properties* props = file.audioProperties())
        out.propertiesRate = props->sampleRate();
    TagLib::ASF::Tag* tag = file.tag();
    // An empty tag leaves the label, kinds, fields and gains all unset.
    if (tag && !tag->isEmpty()) {
        out.label = "WMA";
        out.kinds |= kTagAsf;
        ReadAsfFields(*tag, out.fields);
        // Attribute names are compared upper-cased and the first value is used, with numbers given
        // as decimals.
        ReadGains(out, [&](const std::string& name) -> std::optional<std::string> {
            for (const auto& [key, list] : tag->attributeListMap())
                if (UpperAscii(Utf8(key)) == name && !list.isEmpty())
                    return AsfAttributeText(list.front());
            return std::nullopt;
        });
    }
    return out;
}

FileTags ReadOtherFileTags(const std::string& path)
{
    FileTags out;
    // The bundle is the only source here, so fields are assigned directly instead of offered.
    const TagBundle b = ReadTagBundle(path);
    out.label = b.label;
    out.kinds = b.kinds;
    static const std::pair<TagField, const char*> keys[] = {
        {TagField::Artist, "ARTIST"}, {TagField::AlbumArtist, "ALBUMARTIST"}, {TagField::Album, "ALBUM"},
        {TagField::Track, "TRACKNUMBER"}, {TagField::Title, "TITLE"}, {TagField::Genre, "GENRE"},
        {TagField::Date, "DATE"}, {TagField::Comment, "COMMENT"}};
    for (const auto& [field, key] : keys)
        if (const std::vector<std::string>* values = b.Find(key))
            FieldText(out.fields, field) = JoinValues(*values);
    // Only the first value of a gain field is read.
    ReadGains(out, [&](const std::string& name) -> std::optional<std::string> {
        const std::vector<std::string>* values = b.Find(name);
        return values && !values->empty() ? std::optional<std::string>(values->front()) : std::nullopt;
    });
    return out;
}

int ReadBitrateKbps(const std::string& path)
{
    OverlaidStream stream(path);
    // true reads audio properties; Fast accuracy is used for the bitrate.
    TagLib::FileRef ref(&stream, true, TagLib::AudioProperties::Fast);
    if (ref.isNull() || !ref.audioProperties())
        return 0;
    return ref.audioProperties()->bitrate();
}
