/*
 * Gathers the tags of any file TagLib opens into a TagBundle of key-to-values fields, pictures,
 * raw ID3v2 frames and skipped names, and writes a bundle into ID3v2 and ASF tags. ReadTagBundle
 * opens the file through an OverlaidStream so oversized fields never reach TagLib, picks a reader
 * by file type and maps each format's names onto the tag map's keys. A second tag in the same file
 * is read into its own bundle and merged, so the first tag's fields win. The bundle's m_index and
 * m_values must stay in step with `fields`; every method that adds or removes fields updates both.
 */
#include "tags/TagBundle.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include "base/Numbers.h"
#include "base/Strings.h"
#include "tags/AiffText.h"
#include "tags/FlacComments.h"
#include "tags/OverlaidStream.h"
#include "tags/TagFields.h"
#include "tags/TagMap.h"
#include "tags/TagReader.h"

namespace {

// The `true` asks TagLib for UTF-8.
std::string Utf8(const TagLib::String& s) { return s.to8Bit(true); }
TagLib::String Wide(const std::string& utf8) { return TagLib::String(utf8, TagLib::String::UTF8); }
std::string Bytes(const TagLib::ByteVector& v) { return std::string(v.data(), v.size()); }
TagLib::ByteVector ByteVec(const std::string& s) { return TagLib::ByteVector(s.data(), unsigned(s.size())); }

TagLib::StringList WideList(const std::vector<std::string>& values)
{
    TagLib::StringList list;
    for (const std::string& v : values)
        list.append(Wide(v));
    return list;
}

// Records a name once however often it is skipped; a linear scan, as skipped lists are short.
void Skip(TagBundle& b, const std::string& name)
{
    for (const std::string& s : b.skipped)
        if (s == name)
            return;
    b.skipped.push_back(name);
}

// A field by its name in a kind: the tag map's key, else (for kinds whose
// names are free text) the custom field's name in upper case.
void AddNamed(TagBundle& b, TagMapKind kind, const std::string& name, const std::vector<std::string>& values)
{
    // Encoder fields are dropped. A name with no row keeps its text upper-cased, so a Xiph "Mood"
    // with no row becomes MOOD.
    if (IsEncoderField(name))
        return;
    const TagMapRow* row = FindTagMapRow(kind, name);
    const std::string key = row ? row->key : UpperAscii(name);
    for (const std::string& v : values)
        b.Add(key, v);
}

// "3" and "12" as "3/12".
void JoinTotal(TagBundle& b, const char* key, const std::string& total)
{
    // Appends only when the key holds exactly one value with no slash yet and the total is not
    // empty: "3" with total "12" becomes "3/12"; two track numbers are left as they are.
    for (auto& [k, values] : b.fields)
        if (k == key && values.size() == 1 && values[0].find('/') == std::string::npos && !total.empty())
            values[0] += "/" + total;
}

void ReadXiph(TagLib::Ogg::XiphComment& xiph, TagBundle& b)
{
    std::string trackTotal, discTotal;
    // Totals are gathered first and joined after the loop, so the result does not depend on
    // whether TRACKTOTAL comes before or after TRACKNUMBER. Only a total's first value is used.
    for (const auto& [name, values] : xiph.fieldListMap()) {
        const std::string n = UpperAscii(Utf8(name));
        std::vector<std::string> texts;
        for (const TagLib::String& v : values)
            texts.push_back(Utf8(v));
        if (n == "METADATA_BLOCK_PICTURE" || n == "COVERART" || n == "COVERARTMIME")
            continue; // the pictures, read below
        if ((n == "TRACKTOTAL" || n == "TOTALTRACKS") && !texts.empty())
            trackTotal = texts[0];
        else if ((n == "DISCTOTAL" || n == "TOTALDISCS") && !texts.empty())
            discTotal = texts[0];
        else
            AddNamed(b, TagMapKind::Xiph, n, texts);
    }
    JoinTotal(b, "TRACKNUMBER", trackTotal);
    JoinTotal(b, "DISCNUMBER", discTotal);
}

void AddFlacPictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures, TagBundle& b)
{
    for (const TagLib::FLAC::Picture* p : pictures)
        b.pictures.push_back({Utf8(p->mimeType()), int(p->type()), Utf8(p->description()), Bytes(p->data())});
}

// (3, 12) gives "3/12", (3, 0) gives "3", and a first number of 0 or less gives "", which the
// caller drops.
std::string PairText(const TagLib::MP4::Item::IntPair& p)
{
    if (p.first <= 0)
        return "";
    return p.second > 0 ? StrFormat("%d/%d", p.first, p.second) : StrFormat("%d", p.first);
}

void ReadMp4(const TagLib::MP4::Tag& tag, TagBundle& b)
{
    for (const auto& [name, item] : tag.itemMap()) {
        // `false` gives Latin-1, keeping the © byte of names like "\251nam" as TagLib stores it.
        const std::string atom = name.to8Bit(false); // atom names are Latin-1 ("\251nam")
        if (atom == "covr") {
            for (const TagLib::MP4::CoverArt& art : item.toCoverArtList()) {
                const char* mime = art.format() == TagLib::MP4::CoverArt::PNG   ? "image/png"
                                   : art.format() == TagLib::MP4::CoverArt::BMP ? "image/bmp"
                                   : art.format() == TagLib::MP4::CoverArt::GIF ? "image/gif"
                                                                                : "image/jpeg";
                // MP4 covers carry no type or description, so each is taken as a front cover (3).
                b.pictures.push_back({mime, 3, "", Bytes(art.data())});
            }
            continue;
        }
        if (atom == "\251too")
            continue; // the encoder
        if (atom == "trkn" || atom == "disk") {
            if (const std::string t = PairText(item.toIntPair()); !t.empty())
                b.Add(atom == "trkn" ? "TRACKNUMBER" : "DISCNUMBER", t);
            continue;
        }
        if (atom == "tmpo") {
            // A tempo of 0 is left out; cpil, unlike it, is always added, as "1" or "0".
            if (item.toInt() > 0)
                b.Add("BPM", std::to_string(item.toInt()));
            continue;
        }
        if (atom == "cpil") {
            b.Add("COMPILATION", item.toBool() ? "1" : "0");
            continue;
        }
        // An item with no row is kept only when it is freeform ("----:mean:name"), under the part
        // after the last colon upper-cased: "----:com.apple.iTunes:MOOD" gives MOOD. Items without
        // strings, such as numbers not handled above, are skipped.
        const TagMapRow* row = FindTagMapRow(TagMapKind::Mp4, atom);
        const bool freeform = atom.rfind("----:", 0) == 0;
        const TagLib::StringList values = item.toStringList();
        if ((!row && !freeform) || values.isEmpty()) {
            Skip(b, Utf8(name));
            continue;
        }
        const std::string key = row ? row->key : UpperAscii(atom.substr(atom.rfind(':') + 1));
        if (IsEncoderField(key))
            continue;
        for (const TagLib::String& v : values)
            b.Add(key, Utf8(v));
    }
}

// A frame with no row in the tag map, kept whole for an ID3v2 output.
void KeepRaw(TagBundle& b, const TagLib::ID3v2::Tag& tag, const TagLib::ID3v2::Frame& frame, const std::string& name)
{
    // TagLib renders frames as ID3v2.3 or 2.4 only: a 2.2 tag's frame would
    // not parse back as it was.
    if (tag.header()->majorVersion() < 3) {
        Skip(b, name);
        return;
    }
    // The version is kept with the bytes so the frame is parsed back with a header of that
    // version.
    b.rawId3v2.push_back({name, Bytes(frame.render()), tag.header()->majorVersion()});
}

void ReadId3v2(const TagLib::ID3v2::Tag& tag, TagBundle& b)
{
    using namespace TagLib::ID3v2;
    for (const Frame* frame : tag.frameList()) {
        const std::string id = Bytes(frame->frameID());
        if (id == kLeftOutFrameId)
            continue; // too large to read; named by the stream that hid it
        if (const auto* pic = dynamic_cast<const AttachedPictureFrame*>(frame)) {
            b.pictures.push_back(
                {Utf8(pic->mimeType()), int(pic->type()), Utf8(pic->description()), Bytes(pic->picture())});
        } else if (const auto* user = dynamic_cast<const UserTextIdentificationFrame*>(frame)) {
            // TXXX frames map through the tag map as "TXXX:" plus their description; an unmapped
            // one goes in by its description, looked up as a Xiph name or upper-cased.
            TagLib::StringList values = user->fieldList();
            // TagLib lists the description first.
            if (!values.isEmpty() && values.front() == user->description())
                values.erase(values.begin());
            std::vector<std::string> texts;
            for (const TagLib::String& v : values)
                texts.push_back(Utf8(v));
            const std::string desc = Utf8(user->description());
            const TagMapRow* row = FindTagMapRow(TagMapKind::Id3v2, "TXXX:" + desc);
            if (row)
                for (const std::string& t : texts)
                    b.Add(row->key, t);
            else
                AddNamed(b, TagMapKind::Xiph, desc, texts);
        } else if (const auto* text = dynamic_cast<const TextIdentificationFrame*>(frame)) {
            if (id == "TENC" || id == "TSSE")
                continue; // the encoder
            const TagMapRow* row = FindTagMapRow(TagMapKind::Id3v2, id);
            if (!row) {
                KeepRaw(b, tag, *frame, id);
                continue;
            }
            for (const TagLib::String& v : text->fieldList()) {
                std::string t = Utf8(v);
                // Numbered genres ("17") as their names.
                if (id == "TCON" && !t.empty() && t.find_first_not_of("0123456789") == std::string::npos)
                    if (const TagLib::String g = TagLib::ID3v1::genre(std::stoi(t.substr(0, 3))); !g.isEmpty())
                        t = Utf8(g);
                b.Add(row->key, t);
            }
        } else if (const auto* comm = dynamic_cast<const CommentsFrame*>(frame)) {
            // Described comments are players' private data (iTunNORM, ...).
            if (comm->description().isEmpty())
                b.Add("COMMENT", Utf8(comm->text()));
            else
                KeepRaw(b, tag, *frame, "COMM:" + Utf8(comm->description()));
        } else if (const auto* lyrics = dynamic_cast<const UnsynchronizedLyricsFrame*>(frame)) {
            b.Add("LYRICS", Utf8(lyrics->text()));
        } else if (const auto* ufid = dynamic_cast<const UniqueFileIdentifierFrame*>(frame)) {
            // A mapped owner gives its identifier bytes as the value, unconverted; other owners
            // are kept raw under "UFID:" plus the owner.
            if (const TagMapRow* row = FindTagMapRow(TagMapKind::Id3v2, "UFID:" + Utf8(ufid->owner())))
                b.Add(row->key, Bytes(ufid->identifier()));
            else
                KeepRaw(b, tag, *frame, "UFID:" + Utf8(ufid->owner()));
        } else {
            // Any other frame type is kept raw under its ID.
            KeepRaw(b, tag, *frame, id);
        }
    }
}

void ReadApe(const TagLib::APE::Tag& tag, TagBundle& b)
{
    for (const auto& [name, item] : tag.itemListMap()) {
        const std::string n = Utf8(name);
        // Text items may hold several values; every value goes in under the item's name.
        if (item.type() == TagLib::APE::Item::Text) {
            std::vector<std::string> texts;
            for (const TagLib::String& v : item.values())
                texts.push_back(Utf8(v));
            AddNamed(b, TagMapKind::Ape, n, texts);
            continue;
        }
        // "Cover Art (Front)": a file name, a zero byte, the picture.
        const std::string data = Bytes(item.binaryData());
        const size_t zero = data.find('\0');
        // The file name before the zero byte becomes the description and the rest the picture; a
        // name containing "Back" gives type 4, any other 3, and the MIME type is left empty.
        if (item.type() == TagLib::APE::Item::Binary && n.rfind("Cover Art", 0) == 0 && zero != std::string::npos) {
            const int type = n.find("Back") != std::string::npos ? 4 : 3;
            b.pictures.push_back({"", type, data.substr(0, zero), data.substr(zero + 1)});
            continue;
        }
        // External items, and binary items that are not covers, are skipped.
        Skip(b, n);
    }
}

// ASF attributes only the format itself uses.
bool IsAsfInternal(const std::string& name)
{
    static const char* const names[] = {"IsVBR", "WMFSDKVersion", "WMFSDKNeeded", "DeviceConformanceTemplate",
                                        "Is_Protected", "Buffer Average", "VBR Peak", "WM/EncodingTime"};
    for (const char* n : names)
        if (name == n)
            return true;
    // Besides the exact names above, any name starting "WM/Media" or "WM/Provider" counts as
    // internal.
    return name.rfind("WM/Media", 0) == 0 || name.rfind("WM/Provider", 0) == 0 || name == "WM/EncodedBy" ||
           name == "WM/EncodingSettings" || name == "WM/ToolName" || name == "WM/ToolVersion" ||
           name == "WM/WMContentID" || name == "WM/WMCollectionID" || name == "WM/WMCollectionGroupID";
}

void ReadAsf(TagLib::ASF::Tag& tag, TagBundle& b)
{
    auto add = [&](const char* key, const TagLib::String& s) {
        if (!s.isEmpty())
            b.Add(key, Utf8(s));
    };
    // The content description's fields; empty ones are not added.
    add("TITLE", tag.title());
    add("ARTIST", tag.artist());
    add("COMMENT", tag.comment());
    add("COPYRIGHT", tag.copyright());
    for (const auto& [name, list] : tag.attributeListMap()) {
        const std::string n = Utf8(name);
        if (n == "WM/Picture") {
            for (const TagLib::ASF::Attribute& a : list) {
                const TagLib::ASF::Picture p = a.toPicture();
                // Invalid pictures are dropped without a skipped entry.
                if (p.isValid())
                    b.pictures.push_back(
                        {Utf8(p.mimeType()), int(p.type()), Utf8(p.description()), Bytes(p.picture())});
            }
            continue;
        }
        if (IsAsfInternal(n))
            continue;
        const TagMapRow* row = FindTagMapRow(TagMapKind::Asf, n);
        // Unmapped names in the WM/ space are skipped; any other unmapped name goes in as a custom
        // field, upper-cased by AddNamed.
        if (!row && n.rfind("WM/", 0) == 0) {
            Skip(b, n);
            continue;
        }
        std::vector<std::string> texts;
        // Byte and GUID attributes have no text; an attribute left with no values is skipped.
        for (const TagLib::ASF::Attribute& a : list)
            if (a.type() != TagLib::ASF::Attribute::BytesType && a.type() != TagLib::ASF::Attribute::GuidType)
                texts.push_back(AsfAttributeText(a));
        if (texts.empty()) {
            Skip(b, n);
            continue;
        }
        // A boolean compilation attribute becomes "1" or "0" in place of its text.
        if (row && std::string(row->key) == "COMPILATION" && list.front().type() == TagLib::ASF::Attribute::BoolType)
            texts = {list.front().toBool() ? "1" : "0"};
        AddNamed(b, TagMapKind::Asf, n, texts);
    }
}

void ReadRiffInfo(const TagLib::RIFF::Info::Tag& tag, TagBundle& b)
{
    for (const auto& [id, value] : tag.fieldListMap()) {
        const std::string n = Bytes(id);
        // ISFT names the encoder and is left out; unmapped INFO IDs are skipped.
        if (n == "ISFT")
            continue; // the encoder
        if (const TagMapRow* row = FindTagMapRow(TagMapKind::Riff, n))
            b.Add(row->key, Utf8(value));
        else
            Skip(b, n);
    }
}

// Reads a second tag into a fresh bundle so Merge can give the first tag's fields priority.
TagBundle ReadOne(const std::function<void(TagBundle&)>& read)
{
    TagBundle b;
    read(b);
    return b;
}

void Mark(TagBundle& b, const std::string& label, uint8_t kind)
{
    // Labels join with two spaces, e.g. "ID3v2.4  APEv2"; kinds collects bit flags.
    b.label += (b.label.empty() ? "" : "  ") + label;
    b.kinds |= kind;
}

std::string Id3v2Label(const TagLib::ID3v2::Tag& t) { return StrFormat("ID3v2.%u", t.header()->majorVersion()); }

} // namespace

// Returns a pointer into `fields`, valid only until `fields` next changes; null when the key is
// absent.
const std::vector<std::string>* TagBundle::Find(const std::string& key) const
{
    const auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &fields[it->second].second;
}

void TagBundle::Add(const std::string& key, const std::string& value)
{
    // Empty values and repeats of the same key and value are dropped. The '\0' separator keeps key
    // "AB" with value "C" apart from key "A" with value "BC".
    if (value.empty() || !m_values.insert(key + '\0' + value).second)
        return;
    // A new key is appended at the end, so fields keep the order they were first seen in.
    const auto [it, added] = m_index.try_emplace(key, fields.size());
    if (added)
        fields.push_back({key, {value}});
    else
        fields[it->second].second.push_back(value);
}

void TagBundle::RemoveFields(const std::function<bool(const std::string& key)>& drop)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> kept;
    for (auto& field : fields) {
        if (drop(field.first)) {
            m_index.erase(field.first);
            for (const std::string& v : field.second)
                m_values.erase(field.first + '\0' + v);
        } else {
            // Kept fields shift down, so their indexes are rewritten to the new positions.
            m_index[field.first] = kept.size();
            kept.push_back(std::move(field));
        }
    }
    fields = std::move(kept);
}

// Keeps the longest run of fields from the front whose values fit in `room`; fields are never
// split. With room 5 and fields of 2, 2 and 3 values the first two stay (4 values) and the third
// is cut, as are any after it. Returns the cut keys.
std::vector<std::string> TagBundle::KeepValues(size_t room)
{
    size_t kept = 0, values = 0;
    while (kept < fields.size() && values + fields[kept].second.size() <= room)
        values += fields[kept++].second.size();
    std::vector<std::string> cut;
    for (size_t i = kept; i < fields.size(); ++i) {
        m_index.erase(fields[i].first);
        for (const std::string& v : fields[i].second)
            m_values.erase(fields[i].first + '\0' + v);
        cut.push_back(fields[i].first);
    }
    fields.resize(kept);
    return cut;
}

// Adds only keys this bundle lacks, so for a shared key the earlier bundle's values win. Pictures
// and raw frames are taken whole only when this bundle has none. Label and kinds are left to the
// caller's Mark.
void TagBundle::Merge(TagBundle later)
{
    for (auto& field : later.fields)
        if (!Find(field.first)) {
            for (const std::string& v : field.second)
                m_values.insert(field.first + '\0' + v);
            m_index.emplace(field.first, fields.size());
            fields.push_back(std::move(field));
        }
    if (pictures.empty())
        pictures = std::move(later.pictures);
    if (rawId3v2.empty())
        rawId3v2 = std::move(later.rawId3v2);
    for (const std::string& s : later.skipped)
        Skip(*this, s);
}

// Joins with "; ": ["A", "B"] gives "A; B".
std::string JoinValues(const std::vector<std::string>& values)
{
    std::string out;
    for (const std::string& v : values)
        out += (out.empty() ? "" : "; ") + v;
    return out;
}

namespace {

// TagLib drops Vorbis comment values that are not UTF-8; as Latin-1 they are
// still the person's text.
void AddNotUtf8(TagBundle& b, const std::vector<std::pair<std::string, std::string>>& comments)
{
    // Only values that are not valid UTF-8 are added, converted from Latin-1; their names are
    // recorded in notUtf8 and the bundle is marked Xiph if the TagLib pass had not marked it.
    for (const auto& [name, raw] : comments) {
        if (IsValidUtf8(raw))
            continue;
        AddNamed(b, TagMapKind::Xiph, UpperAscii(name), {Latin1ToUtf8(raw)});
        b.notUtf8.push_back(UpperAscii(name));
        if (!(b.kinds & kTagXiph))
            Mark(b, "Xiph", kTagXiph);
    }
}

} // namespace

TagBundle ReadTagBundle(const std::string& path)
{
    TagBundle b;
    try {
        // Declared before the FileRef so it outlives it; `false` skips reading audio properties.
        OverlaidStream stream(path);
        TagLib::FileRef ref(&stream, false);
        TagLib::File* file = ref.file();
        if (!file || !file->isValid())
            return b;
        // Fields the stream left out, for the warning.
        b.tooLarge = stream.LeftOut();
        if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
            if (TagLib::ID3v2::Tag* t = mpeg->ID3v2Tag(false); t && !t->isEmpty()) {
                ReadId3v2(*t, b);
                Mark(b, Id3v2Label(*t), kTagId3v2);
            }
            if (TagLib::APE::Tag* t = mpeg->APETag(false)) {
                // APE is merged after ID3v2, so ID3v2 values win for keys both hold.
                b.Merge(ReadOne([&](TagBundle& x) { ReadApe(*t, x); }));
                Mark(b, "APEv2", kTagApe);
            }
        } else if (auto* asf = dynamic_cast<TagLib::ASF::File*>(file)) {
            if (asf->tag() && !asf->tag()->isEmpty()) {
                ReadAsf(*asf->tag(), b);
                Mark(b, "WMA", kTagAsf);
            }
        } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
            if (TagLib::Ogg::XiphComment* x = flac->xiphComment(false); x && !x->isEmpty()) {
                ReadXiph(*x, b);
                Mark(b, "Xiph", kTagXiph);
            }
            // Reads the file again by path, not through the overlay; values TagLib dropped as not
            // UTF-8 come back from here.
            AddNotUtf8(b, ReadFlacComments(path));
            AddFlacPictures(flac->pictureList(), b);
        } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
            if (mp4->tag() && !mp4->tag()->isEmpty()) {
                ReadMp4(*mp4->tag(), b);
                Mark(b, "MP4", kTagMp4);
            }
        } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
            if (wav->hasID3v2Tag() && !wav->ID3v2Tag()->isEmpty()) {
                ReadId3v2(*wav->ID3v2Tag(), b);
                Mark(b, Id3v2Label(*wav->ID3v2Tag()), kTagId3v2);
            }
            if (wav->hasInfoTag() && !wav->InfoTag()->isEmpty()) {
                b.Merge(ReadOne([&](TagBundle& x) { ReadRiffInfo(*wav->InfoTag(), x); }));
                Mark(b, "RIFF INFO", kTagRiffInfo);
            }
        } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
            // The AIFF text chunks are read only when there is no non-empty ID3v2 chunk.
            if (aiff->hasID3v2Tag() && !aiff->tag()->isEmpty()) {
                ReadId3v2(*aiff->tag(), b);
                Mark(b, Id3v2Label(*aiff->tag()), kTagId3v2);
            } else if (const AiffText text = ReadAiffText(path); !text.Empty()) {
                // What sox and ffmpeg write when there is no ID3 chunk.
                b.Add("TITLE", text.name);
                b.Add("ARTIST", text.author);
                b.Add("COPYRIGHT", text.copyright);
                for (const std::string& note : text.annotations)
                    b.Add("COMMENT", note);
                Mark(b, "AIFF text", kTagAiffText);
            }
        } else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag())) {
            // Ogg Vorbis, Opus and Ogg FLAC
            if (!xiph->isEmpty()) {
                ReadXiph(*xiph, b);
                Mark(b, "Xiph", kTagXiph);
            }
            AddNotUtf8(b, ReadOggComments(path));
            AddFlacPictures(xiph->pictureList(), b);
        }
    } catch (...) {
        // A tag TagLib chokes on never stops a conversion.
        return TagBundle{};
    }
    return b;
}

// --- Writing ------------------------------------------------------------------------

// The frames `id` replaced by one text frame holding every value (ID3v2.4
// keeps several values in one frame).
static void ReplaceTextFrames(TagLib::ID3v2::Tag& tag, const std::string& id, const std::vector<std::string>& values)
{
    tag.removeFrames(id.c_str());
    auto* f = new TagLib::ID3v2::TextIdentificationFrame(id.c_str(), TagLib::String::UTF8);
    tag.addFrame(f); // the tag owns it
    f->setText(WideList(values));
}

// Whether a TLEN frame (milliseconds) gives the output's length, to within a second.
static bool TlenMatches(const RawId3v2Frame& raw, double outputSeconds)
{
    // The raw frame is parsed with a header of the version it was read under.
    TagLib::ID3v2::Header header;
    header.setMajorVersion(raw.version);
    std::unique_ptr<TagLib::ID3v2::Frame> f(
        TagLib::ID3v2::FrameFactory::instance()->createFrame(ByteVec(raw.data), &header));
    if (!f || outputSeconds < 0)
        return false;
    const long ms = LeadingDecimal(Utf8(f->toString()));
    // Example: a TLEN of 215000 against an output of 214.6 seconds differs by 0.4 and matches. A
    // negative outputSeconds never matches, so its TLEN is dropped.
    return ms > 0 && std::abs(double(ms) / 1000.0 - outputSeconds) <= 1.0;
}

bool IsListField(const std::string& key)
{
    for (const ListFieldKeys& k : ListFields())
        if (key == k.row->key)
            return true;
    return false;
}

void AddBundleToId3v2(const TagBundle& bundle, TagLib::ID3v2::Tag& tag)
{
    using namespace TagLib::ID3v2;
    const auto utf8 = TagLib::String::UTF8;
    // The TXXX frames the tag has already, found once rather than per field.
    std::map<TagLib::String, Frame*> userFrames;
    for (Frame* f : tag.frameList("TXXX"))
        if (auto* u = dynamic_cast<UserTextIdentificationFrame*>(f))
            userFrames[u->description()] = f;
    for (const auto& [key, values] : bundle.fields) {
        const TagMapRow* row = FindTagMapRowByKey(key);
        // A key with no row is written as TXXX under the key itself.
        const std::string frame = row ? row->id3v2 : "TXXX:" + key;
        if (IsListField(key)) {
            // The eight are written already; several values replace the one text.
            if (values.size() > 1 && frame.size() == 4 && frame[0] == 'T')
                ReplaceTextFrames(tag, frame, values);
            continue;
        }
        if (frame.rfind("TXXX:", 0) == 0) {
            const TagLib::String desc = Wide(frame.substr(5));
            if (const auto old = userFrames.find(desc); old != userFrames.end()) {
                tag.removeFrame(old->second);
                userFrames.erase(old);
            }
            tag.addFrame(new UserTextIdentificationFrame(desc, WideList(values), utf8));
        } else if (frame.rfind("UFID:", 0) == 0) {
            // UFID and USLT take only the first value; lyrics get the language code "XXX".
            tag.addFrame(new UniqueFileIdentifierFrame(Wide(frame.substr(5)), ByteVec(values.front())));
        } else if (frame == "USLT") {
            auto* f = new UnsynchronizedLyricsFrame(utf8);
            f->setLanguage("XXX");
            f->setText(Wide(values.front()));
            tag.addFrame(f);
        } else {
            ReplaceTextFrames(tag, frame, values);
        }
    }
    // Raw frames are rebuilt with the version they were read under; one the factory cannot parse
    // is dropped.
    for (const RawId3v2Frame& raw : bundle.rawId3v2) {
        if (raw.name == "TLEN" && !TlenMatches(raw, bundle.outputSeconds))
            continue; // the output's length is not the one it gives
        TagLib::ID3v2::Header header;
        header.setMajorVersion(raw.version);
        if (Frame* f = FrameFactory::instance()->createFrame(ByteVec(raw.data), &header))
            tag.addFrame(f);
    }
    // Pictures are appended as UTF-8 APIC frames; frames already in the tag stay.
    for (const TagPicture& p : bundle.pictures) {
        auto* f = new AttachedPictureFrame;
        f->setTextEncoding(utf8);
        f->setMimeType(Wide(p.mime));
        f->setType(AttachedPictureFrame::Type(p.type));
        f->setDescription(Wide(p.description));
        f->setPicture(ByteVec(p.data));
        tag.addFrame(f);
    }
}

void AddBundleToAsf(const TagBundle& bundle, TagLib::ASF::Tag& tag)
{
    using TagLib::ASF::Attribute;
    for (const auto& [key, values] : bundle.fields) {
        const TagMapRow* row = FindTagMapRowByKey(key);
        const std::string name = row ? row->asf : key;
        // A list field with one value was written already.
        if (IsListField(key)) {
            if (values.size() < 2)
                continue;
            // Several artists in the one Author text; several values of an
            // attribute as several attributes of that name.
            if (name == "Author")
                tag.setArtist(Wide(JoinValues(values)));
            else if (name != "Title" && name != "Description") {
                // Title and Description are left as written; any other attribute name is replaced
                // by one attribute per value.
                tag.removeItem(Wide(name));
                for (const std::string& v : values)
                    tag.addAttribute(Wide(name), Attribute(Wide(v)));
            }
            continue;
        }
        if (name == "Copyright") {
            tag.setCopyright(Wide(values.front()));
        } else if (key == "COMPILATION") {
            tag.setAttribute(Wide(name), Attribute(values.front() == "1"));
        } else {
            // A key with no row is used as the attribute name unchanged.
            tag.removeItem(Wide(name));
            for (const std::string& v : values)
                tag.addAttribute(Wide(name), Attribute(Wide(v)));
        }
    }
    // Pictures are appended as WM/Picture attributes beside any already in the tag.
    for (const TagPicture& p : bundle.pictures) {
        TagLib::ASF::Picture pic;
        pic.setMimeType(Wide(p.mime));
        pic.setType(TagLib::ASF::Picture::Type(p.type));
        pic.setDescription(Wide(p.description));
        pic.setPicture(ByteVec(p.data));
        tag.addAttribute("WM/Picture", Attribute(pic));
    }
}
