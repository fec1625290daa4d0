/*
 * Writes the list fields and the encoder name into ID3v1, ID3v2, APE and ASF tags, and picks which
 * tag kinds an MP3 output gets. WriteMp3Tags decides the kinds with Mp3OutputTagKinds, fills each
 * kind, adds the bundle to ID3v2 only, and saves while stripping every kind it did not write. It
 * then counts fields and pictures with CountOf on the same file object. WriteAsfTags does the same
 * for ASF. EncodedByThisProgram and AddMp3EncodedBy look for, or add, kEncodedByText under each
 * kind's encoder name.
 */
#include "tags/TagWriter.h"

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include "base/Numbers.h"
#include "base/Strings.h"
#include "tags/TagBundle.h"
#include "tags/TagMap.h"

namespace {

TagLib::String Wide(const std::string& utf8) { return TagLib::String(utf8, TagLib::String::UTF8); }

// ID3v1 holds single-byte text: Latin-1, with "?" for everything outside it.
TagLib::String Latin1(const std::string& utf8) { return TagLib::String(Utf8ToLatin1(utf8), TagLib::String::Latin1); }

// The leading number of a text, 0 when it has none or it is negative.
unsigned int LeadingNumber(const std::string& text)
{
    // Examples: "2004-05-01" gives 2004, and "-3" or a text with no number gives 0.
    const long v = LeadingDecimal(text);
    return v > 0 ? static_cast<unsigned int>(v) : 0u;
}

// One text frame: the first frame with the identifier gets the text, a new
// frame is added when there is none, and an empty text removes them all.
// (TagLib keeps its own setTextFrame to itself.)
void SetTextFrame(TagLib::ID3v2::Tag& tag, const char* id, const TagLib::String& value)
{
    // So a field cleared in the list drops all its frames from the output.
    if (value.isEmpty()) {
        tag.removeFrames(id);
        return;
    }
    const TagLib::ID3v2::FrameListMap& frames = tag.frameListMap();
    const auto it = frames.find(id);
    if (it != frames.end() && !it->second.isEmpty()) {
        // Only the first frame's text changes; any further frames with the same identifier stay.
        it->second.front()->setText(value);
        return;
    }
    auto* frame =
        new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::ID3v2::FrameFactory::instance()->defaultTextEncoding());
    tag.addFrame(frame); // the tag owns it
    frame->setText(value);
}

} // namespace

void FillId3v1(const TagFields& t, TagLib::ID3v1::Tag& tag)
{
    // Empty fields leave whatever the tag already holds; ID3v1 is never cleared here.
    if (!t.artist.empty())
        tag.setArtist(Latin1(t.artist));
    if (!t.album.empty())
        tag.setAlbum(Latin1(t.album));
    if (!t.title.empty())
        tag.setTitle(Latin1(t.title));
    if (!t.genre.empty())
        tag.setGenre(Latin1(t.genre));
    if (!t.comment.empty())
        tag.setComment(Latin1(t.comment));
    // The part before '/' is the track number: "3/12" gives 3.
    if (!t.track.empty())
        tag.setTrack(LeadingNumber(t.track.substr(0, t.track.find('/'))));
    if (!t.date.empty())
        tag.setYear(LeadingNumber(t.date));
}

void FillId3v2(const TagFields& t, TagLib::ID3v2::Tag& tag)
{
    // Every list field is written, even an empty one, which makes SetTextFrame remove the field's
    // frames.
    for (const ListFieldKeys& k : ListFields()) {
        const TagLib::String value = Wide(FieldText(t, k.field));
        if (std::string(k.row->id3v2) == "COMM")
            tag.setComment(value);
        else
            SetTextFrame(tag, k.row->id3v2, value);
    }
    // Set after the fields, so the encoder frame holds kEncodedByText whatever the fields were.
    SetTextFrame(tag, kId3v2EncodedByFrame, Wide(kEncodedByText));
}

void FillApe(const TagFields& t, TagLib::APE::Tag& tag)
{
    // With replace true, any existing item under that key is replaced rather than added to.
    for (const ListFieldKeys& k : ListFields())
        tag.addValue(k.row->ape, Wide(FieldText(t, k.field)), true);
    tag.addValue(kApeEncodedByKey, Wide(kEncodedByText), true);
}

void FillAsf(const TagFields& t, TagLib::ASF::Tag& tag)
{
    // Attributes are appended, empty ones too.
    for (const ListFieldKeys& k : ListFields()) {
        const TagLib::String value = Wide(FieldText(t, k.field));
        switch (AsfSlotOf(*k.row)) {
        case AsfSlot::Author:
            tag.setArtist(value);
            break;
        case AsfSlot::Title:
            tag.setTitle(value);
            break;
        case AsfSlot::Description:
        case AsfSlot::Attribute:
            tag.addAttribute(k.row->asf, TagLib::ASF::Attribute(value));
            break;
        }
    }
    // Appended, like the other attributes, even when one is already there.
    tag.addAttribute(kAsfEncodedByAttribute, TagLib::ASF::Attribute(Wide(kEncodedByText)));
}

uint8_t Mp3OutputTagKinds(uint8_t sourceKinds)
{
    // ID3 and APE kinds the source had are kept; any other source kind yields ID3v1 plus ID3v2.
    // Example: a FLAC source with Xiph comments gets ID3v1|ID3v2, and an MP3 with only APE keeps
    // only APE.
    uint8_t out = sourceKinds & (kTagId3v1 | kTagId3v2 | kTagApe);
    if (sourceKinds & (kTagAsf | kTagXiph | kTagMp4 | kTagRiffInfo | kTagAiffText))
        out |= kTagId3v1 | kTagId3v2;
    return out;
}

namespace {

// Whether saving writes the frame: TagLib leaves out frames that render
// empty, so the count of a tag in memory is that of the same tag read back.
bool SavedFrame(const TagLib::ID3v2::Frame& frame)
{
    // A rendered frame no longer than its 10-byte header holds nothing and is not saved, so it is
    // not counted.
    return frame.frameID().size() == 4 && frame.render().size() > TagLib::ID3v2::Frame::headerSize(4);
}

TagCount CountOf(TagLib::MPEG::File& file)
{
    TagCount c;
    // Only the first tag present in the order ID3v2, APE, ID3v1 is counted; APIC frames count as
    // pictures.
    if (TagLib::ID3v2::Tag* v2 = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr) {
        for (const TagLib::ID3v2::Frame* frame : v2->frameList())
            if (SavedFrame(*frame))
                ++(frame->frameID() == "APIC" ? c.pictures : c.fields);
    } else if (TagLib::APE::Tag* ape = file.hasAPETag() ? file.APETag() : nullptr) {
        // Binary items count as pictures, and all other non-empty items as fields.
        for (const auto& item : ape->itemListMap())
            if (!item.second.isEmpty())
                ++(item.second.type() == TagLib::APE::Item::Binary ? c.pictures : c.fields);
    } else if (TagLib::ID3v1::Tag* v1 = file.hasID3v1Tag() ? file.ID3v1Tag() : nullptr) {
        // ID3v1 gives at most seven fields: four texts, year, track and genre.
        for (const TagLib::String& text : {v1->title(), v1->artist(), v1->album(), v1->comment()})
            c.fields += !text.isEmpty();
        c.fields += (v1->year() != 0) + (v1->track() != 0) + !v1->genre().isEmpty();
    }
    return c;
}

TagCount CountOf(TagLib::ASF::File& file)
{
    TagCount c;
    TagLib::ASF::Tag* tag = file.tag();
    if (!tag)
        return c;
    // The five content-description texts count once each when non-empty; then every value of every
    // attribute counts, WM/Picture values as pictures.
    for (const TagLib::String& text :
         {tag->title(), tag->artist(), tag->copyright(), tag->comment(), tag->rating()})
        c.fields += !text.isEmpty();
    for (const auto& entry : tag->attributeListMap())
        (entry.first == "WM/Picture" ? c.pictures : c.fields) += int(entry.second.size());
    return c;
}

template <class File>
bool CountFileTags(const std::string& path, TagCount& count)
{
    // Opened without reading audio properties; an invalid file leaves count untouched.
    File file(path.c_str(), false);
    if (!file.isValid())
        return false;
    count = CountOf(file);
    return true;
}

} // namespace

bool CountMp3Tags(const std::string& path, TagCount& count) { return CountFileTags<TagLib::MPEG::File>(path, count); }

bool CountAsfTags(const std::string& path, TagCount& count) { return CountFileTags<TagLib::ASF::File>(path, count); }

bool AddMp3EncodedBy(const std::string& path)
{
    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.isValid())
        return false;
    // true creates the ID3v2 tag when the file has none.
    TagLib::ID3v2::Tag& tag = *file.ID3v2Tag(true);
    // Any existing encoder frame ends the call without saving, whatever its text.
    if (!tag.frameList(kId3v2EncodedByFrame).isEmpty())
        return true;
    SetTextFrame(tag, kId3v2EncodedByFrame, Wide(kEncodedByText));
    // Only ID3v2 is saved, and StripNone leaves the file's other tags in place.
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone);
}

bool EncodedByThisProgram(const std::string& path)
{
    const TagLib::String ours = Wide(kEncodedByText);
    // The extension is the last four characters, matched only in all lower or all upper case;
    // ".Mp3" takes the FileRef path, and a path of four characters or fewer gives no extension.
    const std::string ext = path.size() > 4 ? path.substr(path.size() - 4) : std::string();
    if (ext == ".wma" || ext == ".WMA") {
        TagLib::ASF::File file(path.c_str(), false);
        TagLib::ASF::Tag* tag = file.isValid() ? file.tag() : nullptr;
        if (!tag)
            return false;
        // Any value of the attribute that matches is enough.
        for (const TagLib::ASF::Attribute& a : tag->attribute(kAsfEncodedByAttribute))
            if (a.toString() == ours)
                return true;
        return false;
    }
    if (ext != ".mp3" && ext != ".MP3") {
        // Xiph ENCODEDBY, MP4 \251too, an ID3v2 chunk's TENC: TagLib names each ENCODEDBY.
        TagLib::FileRef ref(path.c_str(), false);
        if (ref.isNull())
            return false;
        const TagLib::PropertyMap properties = ref.file()->properties();
        const auto it = properties.find("ENCODEDBY");
        return it != properties.end() && it->second.contains(ours);
    }
    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.isValid())
        return false;
    // ID3v2 is checked, then APE; ID3v1 has no encoder field.
    if (file.hasID3v2Tag())
        for (const TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList(kId3v2EncodedByFrame))
            if (frame->toString() == ours)
                return true;
    if (file.hasAPETag()) {
        const auto& items = file.APETag()->itemListMap();
        // The APE item map's keys are upper case, so the key is upper-cased before lookup.
        const auto it = items.find(TagLib::String(kApeEncodedByKey).upper());
        if (it != items.end() && it->second.toString() == ours)
            return true;
    }
    return false;
}

bool WriteMp3Tags(const std::string& path, uint8_t sourceKinds, const TagFields& fields, const TagBundle* all,
                  TagCount* written)
{
    TagLib::MPEG::File file(path.c_str(), false);
    uint8_t kinds = Mp3OutputTagKinds(sourceKinds);
    // Only ID3v2 receives the bundle, so a non-empty bundle forces an ID3v2 tag.
    if (all && !all->Empty())
        kinds |= kTagId3v2;
    int kindsWritten = 0;
    if (kinds & kTagId3v1) {
        FillId3v1(fields, *file.ID3v1Tag(true));
        kindsWritten |= TagLib::MPEG::File::ID3v1;
    }
    if (kinds & kTagId3v2) {
        FillId3v2(fields, *file.ID3v2Tag(true));
        if (all)
            AddBundleToId3v2(*all, *file.ID3v2Tag(true));
        kindsWritten |= TagLib::MPEG::File::ID3v2;
    }
    if (kinds & kTagApe) {
        FillApe(fields, *file.APETag(true));
        kindsWritten |= TagLib::MPEG::File::APE;
    }
    // StripOthers removes from the file every tag kind that was not written.
    if (!file.save(kindsWritten, TagLib::File::StripOthers))
        return false;
    // Counted on the saved object, which SavedFrame makes match what a later read finds.
    if (written)
        *written = CountOf(file);
    return true;
}

bool WriteAsfTags(const std::string& path, const TagFields& fields, const TagBundle* all, TagCount* written)
{
    TagLib::ASF::File file(path.c_str(), false);
    // Filling is skipped when there is no tag, but the file is still saved if it is valid.
    if (TagLib::ASF::Tag* tag = file.tag()) {
        FillAsf(fields, *tag);
        if (all)
            AddBundleToAsf(*all, *tag);
    }
    if (!file.isValid() || !file.save())
        return false;
    if (written)
        *written = CountOf(file);
    return true;
}
