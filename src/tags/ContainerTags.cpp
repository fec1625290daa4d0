// Tags of the outputs beside MP3 and WMA: Xiph comments with picture blocks
// (FLAC, Ogg Vorbis, Opus), MP4 atoms with covr (AAC and ALAC in M4A), and
// ID3v2 chunks (WAV with RIFF INFO beside it, AIFF).

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <taglib/aifffile.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include "base/Numbers.h"
#include "tags/TagBundle.h"
#include "tags/TagMap.h"
#include "tags/TagWriter.h"

namespace {

// Converts UTF-8 text to a TagLib string; every text written by this file goes through it, so
// TagLib never guesses the encoding.
TagLib::String Wide(const std::string& utf8) { return TagLib::String(utf8, TagLib::String::UTF8); }

// Allocated with new and returned bare; each caller here passes it straight to an addPicture call.
// The picture type number is cast to TagLib's enum unchecked, and the data size is narrowed to
// unsigned.
TagLib::FLAC::Picture* NewFlacPicture(const TagPicture& p)
{
    auto* pic = new TagLib::FLAC::Picture;
    pic->setMimeType(Wide(p.mime));
    pic->setType(TagLib::FLAC::Picture::Type(p.type));
    pic->setDescription(Wide(p.description));
    pic->setData(TagLib::ByteVector(p.data.data(), unsigned(p.data.size())));
    return pic;
}

// The eight texts, then the bundle: several values of the eight replace the
// one text, every other field goes in under its tag map name.
void FillXiph(const TagFields& fields, const TagBundle* all, TagLib::Ogg::XiphComment& xiph)
{
    // Each list field with text replaces whatever the file held under its Xiph key (the `true`
    // argument), so a tag has one value there before the bundle is applied.
    for (const ListFieldKeys& k : ListFields())
        if (const std::string& text = FieldText(fields, k.field); !text.empty())
            xiph.addField(k.row->key, Wide(text), true);
    // A list field with one value is skipped because its text was written just above. Any other
    // field is cleared and re-added value by value with replace off, so ["A", "B"] under ARTIST
    // becomes two ARTIST entries.
    if (all) {
        for (const auto& [key, values] : all->fields) {
            if (IsListField(key) && values.size() < 2)
                continue;
            xiph.removeFields(Wide(key));
            for (const std::string& v : values)
                xiph.addField(Wide(key), Wide(v), false);
        }
    }
    // Done last so no bundle or muxer value survives under these names: the muxer's ENCODER goes,
    // and the encoded-by key holds only kEncodedByText.
    xiph.removeFields("ENCODER"); // the muxer's name for itself
    xiph.addField(kXiphEncodedByKey, Wide(kEncodedByText), true);
}

// Counts values rather than names: one name holding three values adds three fields. Pictures
// inside the comment count separately. A null comment gives zero counts.
TagCount CountXiph(TagLib::Ogg::XiphComment* xiph)
{
    TagCount c;
    if (!xiph)
        return c;
    for (const auto& field : xiph->fieldListMap())
        c.fields += int(field.second.size());
    c.pictures = int(xiph->pictureList().size());
    return c;
}

// Anything else, an empty MIME type included, is labelled JPEG; APE covers read by the tag reader
// carry an empty MIME type and so land here.
TagLib::MP4::CoverArt::Format CoverFormat(const std::string& mime)
{
    if (mime == "image/png")
        return TagLib::MP4::CoverArt::PNG;
    if (mime == "image/bmp")
        return TagLib::MP4::CoverArt::BMP;
    if (mime == "image/gif")
        return TagLib::MP4::CoverArt::GIF;
    return TagLib::MP4::CoverArt::JPEG;
}

// "3/12" as trkn or disk.
TagLib::MP4::Item PairItem(const std::string& text)
{
    // The numbers before and after the slash; with no slash the total is 0, so "3/12" gives (3,
    // 12) and "3" gives (3, 0).
    const int first = int(LeadingDecimal(text));
    const size_t slash = text.find('/');
    const int second = slash == std::string::npos ? 0 : int(LeadingDecimal(text.substr(slash + 1)));
    return TagLib::MP4::Item(first, second);
}

// Only the first value is used for trkn, disk, tmpo and cpil. A track or disc whose leading number
// is not above 0 writes nothing, and cpil is true only for the exact text "1". Every other atom
// takes all values as a string list; setItem replaces an earlier item of that name.
void SetMp4(TagLib::MP4::Tag& tag, const std::string& atom, const std::vector<std::string>& values)
{
    if (values.empty())
        return;
    if (atom == "trkn" || atom == "disk") {
        if (LeadingDecimal(values.front()) > 0)
            tag.setItem(atom, PairItem(values.front()));
    } else if (atom == "tmpo") {
        tag.setItem(atom, TagLib::MP4::Item(int(LeadingDecimal(values.front()))));
    } else if (atom == "cpil") {
        tag.setItem(atom, TagLib::MP4::Item(values.front() == "1"));
    } else {
        TagLib::StringList list;
        for (const std::string& v : values)
            list.append(Wide(v));
        // Atom names are Latin-1 ("\251nam"), freeform names UTF-8.
        tag.setItem(TagLib::String(atom, TagLib::String::Latin1), TagLib::MP4::Item(list));
    }
}

// List fields first, one text each; the bundle then overwrites them where it has several values. A
// key with no tag map row goes in as an iTunes freeform atom, e.g. MOOD as
// "----:com.apple.iTunes:MOOD". Bundle pictures replace any covr whole.
void FillMp4(const TagFields& fields, const TagBundle* all, TagLib::MP4::Tag& tag)
{
    for (const ListFieldKeys& k : ListFields())
        if (const std::string& text = FieldText(fields, k.field); !text.empty())
            SetMp4(tag, k.row->mp4, {text});
    if (all) {
        for (const auto& [key, values] : all->fields) {
            if (IsListField(key) && values.size() < 2)
                continue;
            const TagMapRow* row = FindTagMapRowByKey(key);
            SetMp4(tag, row ? std::string(row->mp4) : "----:com.apple.iTunes:" + key, values);
        }
        if (!all->pictures.empty()) {
            TagLib::MP4::CoverArtList covers;
            for (const TagPicture& p : all->pictures)
                covers.append(TagLib::MP4::CoverArt(CoverFormat(p.mime),
                                                    TagLib::ByteVector(p.data.data(), unsigned(p.data.size()))));
            tag.setItem("covr", TagLib::MP4::Item(covers));
        }
    }
    // Set last so it overwrites any encoder value the bundle carried.
    tag.setItem("\251too", TagLib::MP4::Item(TagLib::StringList(Wide(kEncodedByText))));
}

// Each covr image counts as a picture, but any other item counts as one field however many strings
// it holds, unlike CountXiph, which counts values.
TagCount CountMp4(TagLib::MP4::Tag* tag)
{
    TagCount c;
    if (!tag)
        return c;
    for (const auto& [name, item] : tag->itemMap()) {
        if (name == "covr")
            c.pictures += int(item.toCoverArtList().size());
        else
            ++c.fields;
    }
    return c;
}

// Only these seven fields reach RIFF INFO; date and track are stored as the numbers LeadingDecimal
// gives for them.
void FillRiffInfo(const TagFields& fields, TagLib::RIFF::Info::Tag& info)
{
    info.setTitle(Wide(fields.title));
    info.setArtist(Wide(fields.artist));
    info.setAlbum(Wide(fields.album));
    info.setComment(Wide(fields.comment));
    info.setGenre(Wide(fields.genre));
    info.setYear(unsigned(LeadingDecimal(fields.date)));
    info.setTrack(unsigned(LeadingDecimal(fields.track)));
}

// A frame whose rendering is no longer than a bare frame header holds nothing; APIC frames count
// as pictures, every other frame as a field.
TagCount CountId3v2(TagLib::ID3v2::Tag* tag)
{
    TagCount c;
    if (!tag)
        return c;
    // Saving leaves out frames that render empty: count what is on disk.
    for (const TagLib::ID3v2::Frame* frame : tag->frameList())
        if (frame->render().size() > TagLib::ID3v2::Frame::headerSize(4))
            ++(frame->frameID() == "APIC" ? c.pictures : c.fields);
    return c;
}

// Vorbis and Opus files have unrelated classes whose tag() both return a XiphComment, so one
// template serves both.
template <class File>
TagCount CountOgg(File& file)
{
    return CountXiph(file.tag());
}

// The static casts hold only because the file was built by OpenTagged for the same kind. FLAC
// counts pictures both inside its comment and as picture blocks; WAV counts only its ID3v2 chunk,
// not RIFF INFO.
TagCount CountOf(ContainerTag kind, TagLib::File& file)
{
    switch (kind) {
    case ContainerTag::Flac: {
        auto& f = static_cast<TagLib::FLAC::File&>(file);
        TagCount c = CountXiph(f.hasXiphComment() ? f.xiphComment() : nullptr);
        c.pictures += int(f.pictureList().size());
        return c;
    }
    case ContainerTag::OggVorbis:
        return CountOgg(static_cast<TagLib::Ogg::Vorbis::File&>(file));
    case ContainerTag::Opus:
        return CountOgg(static_cast<TagLib::Ogg::Opus::File&>(file));
    case ContainerTag::Mp4:
        return CountMp4(static_cast<TagLib::MP4::File&>(file).tag());
    case ContainerTag::Wav: {
        auto& f = static_cast<TagLib::RIFF::WAV::File&>(file);
        return CountId3v2(f.hasID3v2Tag() ? f.ID3v2Tag() : nullptr);
    }
    case ContainerTag::Aiff: {
        auto& f = static_cast<TagLib::RIFF::AIFF::File&>(file);
        return CountId3v2(f.hasID3v2Tag() ? f.tag() : nullptr);
    }
    }
    return {};
}

// The `false` skips reading audio properties, which tagging does not need. An unknown kind gives
// null, which callers treat as failure.
std::unique_ptr<TagLib::File> OpenTagged(ContainerTag kind, const std::string& path)
{
    const char* p = path.c_str();
    switch (kind) {
    case ContainerTag::Flac:
        return std::make_unique<TagLib::FLAC::File>(p, false);
    case ContainerTag::OggVorbis:
        return std::make_unique<TagLib::Ogg::Vorbis::File>(p, false);
    case ContainerTag::Opus:
        return std::make_unique<TagLib::Ogg::Opus::File>(p, false);
    case ContainerTag::Mp4:
        return std::make_unique<TagLib::MP4::File>(p, false);
    case ContainerTag::Wav:
        return std::make_unique<TagLib::RIFF::WAV::File>(p, false);
    case ContainerTag::Aiff:
        return std::make_unique<TagLib::RIFF::AIFF::File>(p, false);
    }
    return nullptr;
}

// Pictures go into the comment itself, as Ogg has no FLAC picture blocks.
template <class File>
void FillOgg(File& f, const TagFields& fields, const TagBundle* all)
{
    FillXiph(fields, all, *f.tag());
    if (all)
        for (const TagPicture& p : all->pictures)
            f.tag()->addPicture(NewFlacPicture(p));
}

} // namespace

// Opens, fills the kind's tags, saves, then counts from the same in-memory file rather than
// reopening it. Returns false when the file cannot be opened or saved, or an MP4 has no tag;
// `written` is filled only on success.
bool WriteContainerTags(ContainerTag kind, const std::string& path, const TagFields& fields, const TagBundle* all,
                        TagCount* written)
{
    std::unique_ptr<TagLib::File> file = OpenTagged(kind, path);
    if (!file || !file->isValid())
        return false;
    bool saved = false;
    switch (kind) {
    case ContainerTag::Flac: {
        auto& f = static_cast<TagLib::FLAC::File&>(*file);
        // xiphComment(true) creates a comment block when the file has none; FLAC pictures go in as
        // picture blocks beside it.
        FillXiph(fields, all, *f.xiphComment(true));
        if (all)
            for (const TagPicture& p : all->pictures)
                f.addPicture(NewFlacPicture(p));
        saved = f.save();
        break;
    }
    case ContainerTag::OggVorbis:
        FillOgg(static_cast<TagLib::Ogg::Vorbis::File&>(*file), fields, all);
        saved = file->save();
        break;
    case ContainerTag::Opus:
        FillOgg(static_cast<TagLib::Ogg::Opus::File&>(*file), fields, all);
        saved = file->save();
        break;
    case ContainerTag::Mp4: {
        auto& f = static_cast<TagLib::MP4::File&>(*file);
        if (!f.tag())
            return false;
        FillMp4(fields, all, *f.tag());
        saved = f.save();
        break;
    }
    case ContainerTag::Wav: {
        auto& f = static_cast<TagLib::RIFF::WAV::File&>(*file);
        FillId3v2(fields, *f.ID3v2Tag());
        if (all)
            AddBundleToId3v2(*all, *f.ID3v2Tag());
        FillRiffInfo(fields, *f.InfoTag());
        // Writes both the ID3v2 chunk and RIFF INFO as ID3v2.4, with StripOthers.
        saved = f.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v4);
        break;
    }
    case ContainerTag::Aiff: {
        auto& f = static_cast<TagLib::RIFF::AIFF::File&>(*file);
        FillId3v2(fields, *f.tag());
        if (all)
            AddBundleToId3v2(*all, *f.tag());
        saved = f.save(TagLib::ID3v2::v4);
        break;
    }
    }
    if (!saved)
        return false;
    if (written)
        *written = CountOf(kind, *file);
    return true;
}

// Stores gapless data as an iTunSMPB freeform text: hex words for the delay (8 digits), padding
// (8) and sample count (16) between zeros, e.g. a delay of 2112 as "00000840". The text is always
// 116 characters, so the buffer has room.
bool WriteMp4Gapless(const std::string& path, uint32_t delay, uint32_t padding, uint64_t samples)
{
    TagLib::MP4::File file(path.c_str(), false);
    if (!file.isValid() || !file.tag())
        return false;
    char text[160];
    std::snprintf(text, sizeof text,
                  " 00000000 %08X %08X %016llX 00000000 00000000 00000000 00000000 00000000 00000000 00000000 "
                  "00000000",
                  delay, padding, static_cast<unsigned long long>(samples));
    file.tag()->setItem("----:com.apple.iTunes:iTunSMPB", TagLib::MP4::Item(TagLib::StringList(TagLib::String(text))));
    return file.save();
}

// Reads without writing; `count` is left untouched when the file cannot be opened.
bool CountContainerTags(ContainerTag kind, const std::string& path, TagCount& count)
{
    std::unique_ptr<TagLib::File> file = OpenTagged(kind, path);
    if (!file || !file->isValid())
        return false;
    count = CountOf(kind, *file);
    return true;
}
