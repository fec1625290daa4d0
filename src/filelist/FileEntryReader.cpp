#include "filelist/FileEntryReader.h"
#include "filelist/FolderScan.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include "engine/CodecBox.h"
#include "engine/EngineObjects.h"
#include "engine/EngineTypes.h"
#include "engine/Notify.h"

namespace {

enum : uint8_t { kTagId3v1 = 1, kTagId3v2 = 2, kTagApe = 4, kTagAsf = 8 };

std::string Utf8(const TagLib::String& s) { return s.to8Bit(true); }

// The record field shown in a tag column (Artist … Comment).
std::string& Field(AudioFileInfo& info, int column)
{
    switch (column) {
    case kColArtist: return info.artist;
    case kColAlbumArtist: return info.albumArtist;
    case kColAlbum: return info.album;
    case kColTrack: return info.track;
    case kColTitle: return info.title;
    case kColGenre: return info.genre;
    case kColDate: return info.date;
    default: return info.comment;
    }
}

bool CellEmpty(const FileRow& row, int column) { return row.cells[size_t(column)].empty(); }

// A reader taking a value writes the cell and the record field alike.
void Take(FileRow& row, int column, const std::string& text)
{
    row.cells[size_t(column)] = text;
    Field(row.info, column) = text;
}

// The standard library's base-10 conversion: white space, sign, digits; no digits give 0.
long DecimalValue(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// Fixed two decimals whatever the process locale says about the decimal point.
std::string TwoDecimals(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return std::string(buf, r.ptr);
}

std::string LocalTimeText(std::time_t t)
{
    std::tm tm {};
    if (!localtime_r(&t, &tm))
        return {};
    char buf[64];
    const size_t n = std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return std::string(buf, n);
}

// The open test of a found file: can it be opened for reading right now?
bool OpensForReading(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return ok;
}

// Text of an attribute. Numeric attributes (a WM/TrackNumber stored as a
// number, as many taggers do) read as their decimal value, not as nothing.
std::string AttributeText(const TagLib::ASF::Attribute& a)
{
    switch (a.type()) {
    case TagLib::ASF::Attribute::DWordType: return std::to_string(a.toUInt());
    case TagLib::ASF::Attribute::QWordType: return std::to_string(a.toULongLong());
    case TagLib::ASF::Attribute::WordType: return std::to_string(a.toUShort());
    default: return Utf8(a.toString());
    }
}

} // namespace

const std::map<std::string, uint8_t>& ExtensionTypes()
{
    static const std::map<std::string, uint8_t> table = {{"MP3", uint8_t(kFormatMp3)}, {"WMA", uint8_t(kFormatWma)}};
    return table;
}

FileSearchEntry StatSearchEntry(const std::string& path)
{
    FileSearchEntry f;
    f.path = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        f.size = uint64_t(st.st_size);
        f.lastWrite = st.st_mtime;
    }
    return f;
}

ListReadContext::ListReadContext(CodecBox& wmaReader)
    : ListMp3Handle(NewQuietMp3Handle()), WmaReader(wmaReader),
      MessageBox([](const std::string& text) { ShowMessageBox(text, MsgIcon::Error); })
{
}

ListReadContext::~ListReadContext()
{
    if (ListMp3Handle)
        mpg123_delete(ListMp3Handle);
}

void ParseTrackText(const std::string& text, AudioFileInfo& info)
{
    info.track = text;
    const size_t slash = text.find('/');
    if (!text.empty() && slash != std::string::npos) {
        info.trackTotal = uint8_t(DecimalValue(text.substr(slash + 1)));
        info.trackNumber = uint8_t(DecimalValue(text.substr(0, slash)));
    } else {
        info.trackNumber = uint8_t(DecimalValue(text));
    }
}

void ReadId3v2Fields(const TagLib::ID3v2::Tag& tag, FileRow& row)
{
    const TagLib::ID3v2::FrameListMap& frames = tag.frameListMap();
    // A frame counts when it exists, even with empty text.
    auto takeFrame = [&](int column, const char* id) {
        if (!CellEmpty(row, column))
            return false;
        const auto it = frames.find(id);
        if (it == frames.end() || it->second.isEmpty())
            return false;
        Take(row, column, Utf8(it->second.front()->toString()));
        return true;
    };
    auto takeText = [&](int column, const TagLib::String& value) {
        if (CellEmpty(row, column) && !value.isEmpty())
            Take(row, column, Utf8(value));
    };

    takeFrame(kColArtist, "TPE1");
    takeFrame(kColAlbumArtist, "TPE2");
    takeFrame(kColAlbum, "TALB");
    if (takeFrame(kColTrack, "TRCK"))
        ParseTrackText(row.info.track, row.info);
    takeFrame(kColTitle, "TIT2");
    takeText(kColGenre, tag.genre());
    takeFrame(kColDate, "TDRC");
    takeText(kColComment, tag.comment());
}

void ReadApeFields(const TagLib::APE::Tag& tag, FileRow& row)
{
    const TagLib::APE::ItemListMap& items = tag.itemListMap();
    auto item = [&](const char* key, std::string& text) {
        const auto it = items.find(key);
        if (it == items.end() || it->second.isEmpty())
            return false;
        text = Utf8(it->second.toString());
        return true;
    };
    auto take = [&](int column, const char* key, const char* otherKey = nullptr) {
        if (!CellEmpty(row, column))
            return false;
        std::string text;
        if (!item(key, text) && !(otherKey && item(otherKey, text)))
            return false;
        Take(row, column, text);
        return true;
    };

    take(kColArtist, "ARTIST");
    take(kColAlbumArtist, "ALBUM ARTIST", "ALBUMARTIST");
    take(kColAlbum, "ALBUM");
    if (take(kColTrack, "TRACK", "TRACKNUMBER"))
        ParseTrackText(row.info.track, row.info);
    take(kColTitle, "TITLE");
    take(kColGenre, "GENRE");
    take(kColDate, "DATE", "YEAR");
    take(kColComment, "COMMENT");
}

void ReadId3v1Fields(const TagLib::ID3v1::Tag& tag, FileRow& row)
{
    auto take = [&](int column, const TagLib::String& value) {
        if (CellEmpty(row, column))
            Take(row, column, Utf8(value));
    };
    take(kColArtist, tag.artist());
    take(kColAlbum, tag.album());
    if (CellEmpty(row, kColTrack) && tag.track() != 0) {
        Take(row, kColTrack, StrFormat("%u", tag.track()));
        row.info.trackNumber = uint8_t(tag.track());
        row.info.trackTotal = 0;
    }
    take(kColTitle, tag.title());
    take(kColGenre, tag.genre());
    if (CellEmpty(row, kColDate) && tag.year() != 0)
        Take(row, kColDate, StrFormat("%u", tag.year()));
    take(kColComment, tag.comment());
}

void ReadAsfFields(const TagLib::ASF::Tag& tag, FileRow& row)
{
    const TagLib::ASF::AttributeListMap& attributes = tag.attributeListMap();
    auto attribute = [&](const char* name, std::string& text) {
        const auto it = attributes.find(name);
        if (it == attributes.end() || it->second.isEmpty())
            return false;
        text = AttributeText(it->second.front());
        return true;
    };
    auto takeText = [&](int column, const TagLib::String& value) {
        if (CellEmpty(row, column) && !value.isEmpty())
            Take(row, column, Utf8(value));
    };

    takeText(kColArtist, tag.artist());
    std::string text;
    if (CellEmpty(row, kColAlbumArtist) && attribute("WM/AlbumArtist", text))
        Take(row, kColAlbumArtist, text);
    takeText(kColAlbum, tag.album());
    if (CellEmpty(row, kColTrack) && (attribute("WM/TrackNumber", text) || attribute("WM/Track", text)) &&
        !text.empty() && text != "0" && text != "0/0") {
        Take(row, kColTrack, text);
        ParseTrackText(text, row.info);
    }
    takeText(kColTitle, tag.title());
    takeText(kColGenre, tag.genre());
    if (CellEmpty(row, kColDate) && attribute("WM/Year", text) && text != "0")
        Take(row, kColDate, text);
    takeText(kColComment, tag.comment());
}

void ReadMp3Details(ListReadContext& ctx, const std::string& path, FileRow& row, FileTotals& totals)
{
    AudioFileInfo& info = row.info;
    mpg123_handle* h = ctx.ListMp3Handle;
    bool ok = false;
    if (h && mpg123_open(h, path.c_str()) == MPG123_OK) {
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(h, &rate, &channels, &encoding) == MPG123_OK) {
            // Unknown length (an error code) counts as no samples, not as a huge count.
            const off_t frames = mpg123_length(h);
            info.totalSamples = frames > 0 && channels > 0 ? uint64_t(frames) * uint64_t(channels) : 0;
            info.channels = uint32_t(channels);
            info.sampleRate = uint32_t(rate);
            info.duration = rate > 0 && channels > 0 ? double(info.totalSamples) / (double(rate) * channels) : 0.0;
            totals.totalSeconds += info.duration;
            ok = true;
        }
    }
    if (!ok) {
        const char* why = h ? mpg123_strerror(h) : mpg123_plain_strerror(0);
        if (ctx.MessageBox)
            ctx.MessageBox(StrFormat("Trouble with mpg123: %s", why));
        info.unreadable = 1;
    }
    if (h)
        mpg123_close(h);

    TagLib::MPEG::File file(path.c_str(), false);
    std::string label;
    TagLib::ID3v2::Tag* id3v2 = file.ID3v2Tag(false);
    const bool useId3v2 = id3v2 && !id3v2->isEmpty();
    if (useId3v2) {
        label += StrFormat("ID3v2.%u  ", id3v2->header()->majorVersion());
        info.tagKinds |= kTagId3v2;
    }
    TagLib::APE::Tag* ape = file.APETag(false);
    if (ape) {
        label += StrFormat("APEv%u  ", ape->footer()->version() / 1000);
        info.tagKinds |= kTagApe;
    }
    TagLib::ID3v1::Tag* id3v1 = file.ID3v1Tag(false);
    const bool useId3v1 = id3v1 && !id3v1->isEmpty();
    if (useId3v1) {
        label += "ID3v1";
        info.tagKinds |= kTagId3v1;
    }
    row.cells[kColTag] = label;

    // Each reader fills only empty cells: ID3v2 wins over APE over ID3v1.
    if (useId3v2)
        ReadId3v2Fields(*id3v2, row);
    if (ape)
        ReadApeFields(*ape, row);
    if (useId3v1)
        ReadId3v1Fields(*id3v1, row);
}

void ReadWmaDetails(ListReadContext& ctx, const std::string& path, FileRow& row, FileTotals& totals)
{
    AudioFileInfo& info = row.info;
    CodecBox& box = ctx.WmaReader;
    try {
        box.OpenForReading(path);
        const long channels = box.GetChannels();
        const long rate = box.GetSampleRate();
        const long frames = box.GetSampleCount();
        const long ms = box.GetDurationMs();
        box.Close();
        // Only a complete set of values goes into the record.
        info.channels = channels > 0 ? uint32_t(channels) : 0;
        info.sampleRate = rate > 0 ? uint32_t(rate) : 0;
        info.totalSamples = frames > 0 ? uint64_t(frames) * info.channels : 0;
        info.duration = ms > 0 ? double(ms) / 1000.0 : 0.0;
        totals.totalSeconds += info.duration;
    } catch (const CodecBoxError&) {
        // Silently unreadable: the stream values stay 0.
        try {
            if (box.IsOpen())
                box.Close();
        } catch (const CodecBoxError&) {
        }
        return;
    }

    TagLib::ASF::File file(path.c_str(), false);
    if (const TagLib::ASF::Properties* props = file.audioProperties())
        row.cells[kColFrequency] = StrFormat("%d Hz", props->sampleRate());
    TagLib::ASF::Tag* tag = file.tag();
    if (tag && !tag->isEmpty()) {
        row.cells[kColTag] = "WMA";
        ReadAsfFields(*tag, row);
        info.tagKinds |= kTagAsf;
    }
}

void SetStreamCells(FileRow& row)
{
    const AudioFileInfo& info = row.info;
    const long long s = static_cast<long long>(info.duration);
    if (s != 0)
        row.cells[kColDuration] = StrFormat("%02lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
    if (info.channels == 1)
        row.cells[kColChannel] = "1 (Mono)";
    else if (info.channels == 2)
        row.cells[kColChannel] = "2 (Stereo)";
    else
        row.cells[kColChannel] = StrFormat("%u", info.channels);
    // A WMA reader sets the Frequency cell itself, from TagLib.
    if (info.sampleRate != 0 && info.type != kFormatWma)
        row.cells[kColFrequency] = StrFormat("%u Hz", info.sampleRate);
}

void ReadFileDetails(ListReadContext& ctx, const std::string& path, FileRow& row, FileTotals& totals)
{
    AudioFileInfo& info = row.info;
    for (int c = kColTag; c <= kColComment; ++c)
        row.cells[size_t(c)].clear();

    if (!OpensForReading(path)) {
        info.unreadable = 1;
    } else {
        if (info.type == kFormatMp3)
            ReadMp3Details(ctx, path, row, totals);
        else if (info.type == kFormatWma)
            ReadWmaDetails(ctx, path, row, totals);
        if (info.channels == 0 || info.sampleRate == 0 || info.totalSamples == 0)
            info.unreadable = 1;
    }

    if (info.unreadable) {
        row.cells[kColType] = "Unknown";
        row.typeCellRed = true;
        return;
    }
    SetStreamCells(row);
}

void FillFileEntry(ListReadContext& ctx, const FileSearchEntry& file, FileRow& row, FileTotals& totals)
{
    AudioFileInfo& info = row.info;
    totals.fileCount += 1;

    const size_t slash = file.path.rfind('/');
    const std::string name = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
    row.cells[kColName] = name;
    row.cells[kColPath] = slash == std::string::npos ? std::string() : file.path.substr(0, slash + 1);

    info.sizeMB = double(file.size) / 1048576.0;
    row.cells[kColSize] = TwoDecimals(info.sizeMB);
    totals.totalMB += info.sizeMB;

    const std::string extension = UpperExtension(name);
    const auto type = ExtensionTypes().find(extension);
    info.type = type == ExtensionTypes().end() ? 0 : type->second;
    row.cells[kColType] = extension;

    row.cells[kColModified] = LocalTimeText(file.lastWrite);

    ReadFileDetails(ctx, file.path, row, totals);

    TagLib::FileRef ref(file.path.c_str(), true, TagLib::AudioProperties::Fast);
    if (!ref.isNull() && ref.audioProperties() && ref.audioProperties()->bitrate() != 0) {
        info.bitrate = ref.audioProperties()->bitrate();
        row.cells[kColBitrate] = StrFormat("%d kbps", info.bitrate);
    }
}

FileRow ReadFileEntry(ListReadContext& ctx, const std::string& path, FileTotals& totals)
{
    FileRow row;
    FillFileEntry(ctx, StatSearchEntry(path), row, totals);
    return row;
}
