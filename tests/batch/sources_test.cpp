// The sources beyond MP3 and WMA, converted as the program does: read into a
// list row, tasks built from the settings, the batch run. Outputs are checked
// with ffprobe, sox and TagLib, never with the program's own readers.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <regex>

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include "TestSupport.h"
#include "base/Files.h"
#include "batch/BatchDriver.h"
#include "batch/TaskBuilder.h"
#include "engine/ConvJob.h"
#include "engine/EngineObjects.h"
#include "engine/ProbeContext.h"
#include "engine/wma/CodecBox.h"
#include "engine/wma/WmaFormats.h"
#include "filelist/FileEntryReader.h"
#include "filelist/FileListModel.h"
#include "filelist/FolderScan.h"
#include "settings/AppSettings.h"
#include "settings/EncoderTables.h"
#include "engine/mp3/Mp3Formats.h"

namespace fs = std::filesystem;

namespace {

// The picture properties compared between sources and outputs. Type 3 is the front cover in the
// ID3v2 and FLAC picture types.
struct Picture {
    std::string mime;
    int type = 3;
    std::string description;
    std::string data;
};

// The seed fixes the bytes, so each run sees the same data. Each byte keeps the low 8 bits of one
// 32-bit draw.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen());
    return s;
}

// W reads UTF-8 into a TagLib string and B copies raw bytes. The two S overloads turn them back
// into UTF-8 text and raw bytes.
TagLib::String W(const std::string& s) { return TagLib::String(s, TagLib::String::UTF8); }
TagLib::ByteVector B(const std::string& s) { return TagLib::ByteVector(s.data(), unsigned(s.size())); }
std::string S(const TagLib::String& s) { return s.to8Bit(true); }
std::string S(const TagLib::ByteVector& v) { return std::string(v.data(), v.size()); }

using Fields = std::map<std::string, std::vector<std::string>>;

// Tags a source file with TagLib's own key mapping.
void TagSource(const std::string& path, const Fields& fields, const std::vector<Picture>& pictures)
{
    // Each key keeps all its values in order, so two ARTIST values become one multi-valued
    // property.
    TagLib::PropertyMap map;
    for (const auto& [k, values] : fields) {
        TagLib::StringList list;
        for (const auto& v : values)
            list.append(W(v));
        map.insert(k, list);
    }
    // The second argument tells TagLib not to read audio properties; only the tags are needed
    // here.
    TagLib::FileRef ref(path.c_str(), false);
    ASSERT_FALSE(ref.isNull()) << path;
    TagLib::File* file = ref.file();
    // setProperties returns the properties it could not store. A non-empty result fails the test,
    // so every key must be one the format takes.
    const TagLib::PropertyMap refused = file->setProperties(map);
    ASSERT_TRUE(refused.isEmpty()) << path << ": " << S(refused.toString());
    // The picture is passed to the FLAC file or Xiph comment, which owns it from then on.
    auto flacPicture = [](const Picture& p) {
        auto* pic = new TagLib::FLAC::Picture;
        pic->setMimeType(W(p.mime));
        pic->setType(TagLib::FLAC::Picture::Type(p.type));
        pic->setDescription(W(p.description));
        pic->setData(B(p.data));
        return pic;
    };
    auto apic = [](const Picture& p) {
        auto* f = new TagLib::ID3v2::AttachedPictureFrame;
        f->setMimeType(W(p.mime));
        f->setType(TagLib::ID3v2::AttachedPictureFrame::Type(p.type));
        f->setDescription(W(p.description));
        f->setPicture(B(p.data));
        return f;
    };
    // The FLAC check comes before the Xiph comment one. MP4 keeps only the bytes, stored as PNG
    // cover art without mime, type or description. WAV and AIFF take an ID3v2 frame, and a file
    // matching no branch gets no picture.
    for (const Picture& p : pictures) {
        if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file))
            flac->addPicture(flacPicture(p));
        else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
            // Appends to any cover list already in the file instead of replacing it.
            TagLib::MP4::CoverArtList list = mp4->tag()->item("covr").toCoverArtList();
            list.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::PNG, B(p.data)));
            mp4->tag()->setItem("covr", list);
        } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
            wav->ID3v2Tag()->addFrame(apic(p));
        else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
            aiff->tag()->addFrame(apic(p));
        else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag()))
            xiph->addPicture(flacPicture(p));
    }
    // Nothing reaches the disk until save; a failed save fails the test.
    ASSERT_TRUE(file->save()) << path;
}

// What an output file holds, read with TagLib.
struct OutputTags {
    Fields fields;                      // TagLib's own names
    std::vector<Picture> pictures;
    // ASF attributes other than WM/Picture, keyed by attribute name.
    std::map<std::string, std::vector<std::string>> raw; // ASF attributes or TXXX descriptions
};

// A file TagLib cannot open gives an empty result, so the later checks fail on missing values
// rather than crash.
OutputTags ReadOutput(const std::string& path)
{
    OutputTags out;
    TagLib::FileRef ref(path.c_str(), false);
    if (ref.isNull())
        return out;
    for (const auto& [k, values] : ref.file()->properties())
        for (const auto& v : values)
            out.fields[S(k)].push_back(S(v));
    if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(ref.file())) {
        // ID3v2Tag(false) does not create a tag, so an MP3 without one yields no pictures.
        if (TagLib::ID3v2::Tag* tag = mp3->ID3v2Tag(false))
            for (TagLib::ID3v2::Frame* f : tag->frameList("APIC")) {
                auto* p = static_cast<TagLib::ID3v2::AttachedPictureFrame*>(f);
                out.pictures.push_back({S(p->mimeType()), int(p->type()), S(p->description()), S(p->picture())});
            }
    } else if (auto* asf = dynamic_cast<TagLib::ASF::File*>(ref.file())) {
        for (const auto& [name, list] : asf->tag()->attributeListMap()) {
            for (const TagLib::ASF::Attribute& a : list) {
                if (S(name) == "WM/Picture") {
                    const TagLib::ASF::Picture p = a.toPicture();
                    out.pictures.push_back(
                        {S(p.mimeType()), int(p.type()), S(p.description()), S(p.picture())});
                } else {
                    // Every ASF attribute other than a picture lands here as text, including those
                    // also present in fields.
                    out.raw[S(name)].push_back(S(a.toString()));
                }
            }
        }
    }
    return out;
}

// The standard source tags of the table test.
const Fields kSourceFields = {
    {"TITLE", {"Tïtle"}},  {"ARTIST", {"Artist One"}}, {"ALBUM", {"Album"}},        {"ALBUMARTIST", {"Band"}},
    {"TRACKNUMBER", {"3"}}, {"DATE", {"2004"}},          {"GENRE", {"Jazz"}},       {"COMMENT", {"Über"}},
    {"DISCNUMBER", {"1"}},  {"COMPOSER", {"Writer"}},
};

struct SourceCase {
    // Used both as the source file name and, through its extension, as the expected type column.
    const char* name; // file name
    // The encoder options given to ffmpeg.
    const char* ffmpegArgs;
    // Opus runs at 48000 Hz, one of the rates the Opus encoder takes; the others use 44100.
    int rate;
};

// The order matters: EveryTypeConvertsToMp3AndWmaWithItsTagsAndPicture pairs kSources[i] with
// paths[i].
const SourceCase kSources[] = {
    {"flac.flac", "-c:a flac", 44100},
    {"ogg.ogg", "-c:a libvorbis -q:a 3", 44100},
    {"opus.opus", "-c:a libopus -b:a 96k", 48000},
    {"aac.m4a", "-c:a aac -b:a 128k", 44100},
    {"alac.m4a", "-c:a alac", 44100},
    {"wav.wav", "-c:a pcm_s16le", 44100},
    {"aiff.aiff", "-c:a pcm_s16be", 44100},
};

// A test converting through the program's own path, rows to files.
class Sources : public ::testing::Test {
protected:
    // Loads the WMA profiles before any test selects one; outputs go to dir/out.
    void SetUp() override
    {
        WmaWriter(engine.formats).LoadProfileFile(WAVORIN_PROFILE_SOURCE);
        settings.DesDir = dir.file("out") + "/";
    }

    // Writes a stereo 440 Hz sine by default, or re-encodes source when one is given.
    // -map_metadata -1 drops every input tag, so only what TagSource writes is present.
    std::string Make(const std::string& name, const std::string& ffmpegArgs, int rate, double seconds = 1.0,
                     const std::string& source = "")
    {
        const std::string path = dir.file(name);
        const std::string input = source.empty() ? StrFormatSine(rate, seconds) : "-i " + ShellQuote(source);
        int status = 0;
        RunCommand("ffmpeg -nostdin -v error -y " + input + " " + ffmpegArgs + " -map_metadata -1 " +
                       ShellQuote(path),
                   &status);
        EXPECT_EQ(status, 0) << name;
        return path;
    }
    static std::string StrFormatSine(int rate, double seconds)
    {
        // For rate 44100 and 1 second this gives "-f lavfi -i
        // sine=frequency=440:sample_rate=44100:duration=1.000000 -ac 2".
        return "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) +
               ":duration=" + std::to_string(seconds) + " -ac 2";
    }

    // Reads the file as the file list does, with a fresh probe context and throwaway totals.
    FileRow Row(const std::string& path)
    {
        ProbeContext ctx(platform);
        FileTotals totals;
        return ReadFileEntry(ctx, path, totals);
    }

    // Converts the files to the format; returns the log lines.
    std::vector<LogLine> Convert(const std::vector<std::string>& paths, int format)
    {
        // Format 2 gives MP3 and 3 gives WMA, as Out's extensions show. The profile is selected
        // again on each call so that settings.Profile takes effect.
        settings.OutputFormat = int16_t(format);
        WmaWriter(engine.formats).SelectProfile(settings.Profile);
        std::vector<FileRow> rows;
        for (const std::string& p : paths)
            rows.push_back(Row(p));
        FileTotals totals;
        // The tasks come from the current settings, so any setting must change before Convert is
        // called.
        const TaskList list = BuildConversionTasks(rows, totals, settings, false);
        RecordingReporter reporter;
        ConvJob job;
        job.reporter = &reporter;
        // The job is set up by hand, with the batch total and the running flag set before
        // RunBatch, which runs the whole batch on this thread.
        job.m_batchSamplesTotal = list.batchSamplesTotal;
        job.m_running = true;
        RunBatch(job, engine, list.tasks, 0);
        // The flag is still true after a batch that did not fail.
        EXPECT_TRUE(job.m_running) << "the batch failed";
        return reporter.Logs();
    }
    std::string Out(const std::string& source, const char* ext) const
    {
        // For example "dir/aac.m4a" to "mp3" gives dir/out/aac.mp3. Sources that share a stem
        // would share an output.
        return dir.file("out/") + fs::path(source).stem().string() + "." + ext;
    }

    TempDir dir;
    AppSettings settings;
    EngineObjects engine;
    RecordingPlatform platform;
};

TEST_F(Sources, EveryTypeIsListedWithItsTypeTagsAndStream)
{
    for (const SourceCase& c : kSources) {
        SCOPED_TRACE(c.name);
        // A 1-second file of this type, tagged with kSourceFields and no picture.
        const std::string path = Make(c.name, c.ffmpegArgs, c.rate);
        TagSource(path, kSourceFields, {});
        const FileRow row = Row(path);
        EXPECT_EQ(row.info.unreadable, 0);
        // The type column is the upper-case extension: "flac.flac" gives "FLAC" and "aac.m4a"
        // gives "M4A".
        EXPECT_EQ(CellText(row, kColType), UpperExtension(c.name));
        EXPECT_EQ(CellText(row, kColChannel), "2 (Stereo)");
        EXPECT_EQ(CellText(row, kColFrequency), std::to_string(c.rate) + " Hz");
        // The duration read must be within 30 ms of the 1 second written.
        EXPECT_NEAR(row.info.duration, 1.0, 0.03);
        EXPECT_EQ(CellText(row, kColArtist), "Artist One");
        EXPECT_EQ(CellText(row, kColTitle), "Tïtle");
        EXPECT_EQ(CellText(row, kColAlbumArtist), "Band");
        EXPECT_EQ(CellText(row, kColTrack), "3");
        EXPECT_EQ(CellText(row, kColComment), "Über");
        // The tag column only needs to be non-empty; its text is not checked.
        EXPECT_FALSE(CellText(row, kColTag).empty());
    }
    // ".aif" files are AIFF.
    fs::copy_file(dir.file("aiff.aiff"), dir.file("short.aif"));
    // The copy is an AIFF under the ".aif" extension, and the type column still reads "AIFF".
    EXPECT_EQ(CellText(Row(dir.file("short.aif")), kColType), "AIFF");
}

TEST_F(Sources, EveryTypeConvertsToMp3AndWmaWithItsTagsAndPicture)
{
    // 3000 seeded random bytes under a PNG mime type; only the bytes and properties are compared.
    const Picture cover{"image/png", 3, "cover", RandomBytes(3000, 1)};
    std::vector<std::string> paths;
    for (const SourceCase& c : kSources) {
        paths.push_back(Make(c.name, c.ffmpegArgs, c.rate));
        TagSource(paths.back(), kSourceFields, {cover});
    }
    // Each format converts every source, and the outputs differ only by extension.
    for (const int format : {2, 3}) {
        const char* ext = format == 2 ? "mp3" : "wma";
        Convert(paths, format);
        for (size_t i = 0; i < paths.size(); ++i) {
            const SourceCase& c = kSources[i];
            SCOPED_TRACE(std::string(c.name) + " to " + ext);
            const std::string out = Out(paths[i], ext);
            const ProbeResult probe = ProbeAudio(out);
            ASSERT_TRUE(probe.ok);
            EXPECT_EQ(probe.codec, format == 2 ? "mp3" : "wmav2");
            EXPECT_EQ(probe.channels, 2);
            if (format == 2) {
                // MP3 takes AutoSampleRate of the source's rate. The WMA rate comes from the
                // profile and is not checked here.
                EXPECT_EQ(probe.sampleRate, int(AutoSampleRate(uint32_t(c.rate))));
            }
            // Within one frame of the output's codec.
            const double frame = (format == 2 ? 1152.0 : 2048.0) / probe.sampleRate;
            EXPECT_NEAR(DecodedSeconds(out), DecodedSeconds(paths[i]), frame);

            const OutputTags tags = ReadOutput(out);
            for (const auto& [key, values] : kSourceFields) {
                // WMA files keep the comment in the "Description" attribute.
                const auto& got = format == 3 && key == "COMMENT" ? tags.raw : tags.fields;
                const std::string name = format == 3 && key == "COMMENT" ? "Description" : key;
                // A missing key compares as an empty list, so it fails with the expected values
                // shown.
                EXPECT_EQ(got.count(name) ? got.at(name) : std::vector<std::string>{}, values) << key;
            }
            // Exactly one picture, with the same bytes, mime and type 3.
            ASSERT_EQ(tags.pictures.size(), 1u);
            EXPECT_EQ(tags.pictures[0].data, cover.data);
            EXPECT_EQ(tags.pictures[0].mime, cover.mime);
            EXPECT_EQ(tags.pictures[0].type, 3);
            // MP4 cover art has no description.
            EXPECT_EQ(tags.pictures[0].description, UpperExtension(c.name) == "M4A" ? "" : cover.description);
        }
    }
}

// A FLAC as a tagger leaves it: two artists, a large front and a back cover,
// ReplayGain, a disc number, identifiers and a field of the user's own.
class RichFlac : public Sources {
protected:
    // Runs the base setup first so the WMA profiles are loaded and the output folder is set.
    void SetUp() override
    {
        Sources::SetUp();
        // Real images, so that every reader of the outputs takes them as such.
        front.data = Image("front.jpg", "testsrc=size=600x600,noise=alls=100:allf=t", "-q:v 1");
        // A small PNG as the back cover, type 4.
        back.data = Image("back.png", "testsrc=size=64x64", "");
        // Stops setup early if the front image came out smaller, since the large-picture case
        // would then go untested.
        ASSERT_GT(front.data.size(), 400u * 1024u);
        source = Make("rich.flac", "-c:a flac", 44100);
        TagSource(source,
                  {{"TITLE", {"Song"}},
                   {"ARTIST", {"First Artist", "Second Artist"}},
                   {"ALBUM", {"Album"}},
                   {"TRACKNUMBER", {"2"}},
                   {"DISCNUMBER", {"1/2"}},
                   {"COMPOSER", {"Composer"}},
                   {"BPM", {"120"}},
                   {"LYRICS", {"la la la"}},
                   {"REPLAYGAIN_TRACK_GAIN", {"-6.50 dB"}},
                   {"REPLAYGAIN_TRACK_PEAK", {"0.988"}},
                   {"REPLAYGAIN_ALBUM_GAIN", {"-7.00 dB"}},
                   {"REPLAYGAIN_ALBUM_PEAK", {"0.999"}},
                   {"MUSICBRAINZ_TRACKID", {"0b6f5d2e-9a4c-4d2b-8d8e-1f2e3d4c5b6a"}},
                   {"MUSICBRAINZ_ALBUMID", {"1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f"}},
                   {"MOOD_OF_THE_DAY", {"sunny"}}},
                  {front, back});
    }

    // Renders one frame of the lavfi filter into dir/name with ffmpeg and returns its bytes. An
    // empty args string still works.
    std::string Image(const std::string& name, const std::string& filter, const std::string& args)
    {
        int status = 0;
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i " + filter + " -frames:v 1 " + args + " " +
                       ShellQuote(dir.file(name)),
                   &status);
        EXPECT_EQ(status, 0);
        const std::vector<unsigned char> bytes = ReadFileBytes(dir.file(name));
        return std::string(bytes.begin(), bytes.end());
    }

    // Both covers, in order, with every property and byte.
    void ExpectCovers(const OutputTags& t) const
    {
        // Exactly two pictures, front then back, each compared by mime, type, description and
        // every byte.
        ASSERT_EQ(t.pictures.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const Picture& want = i == 0 ? front : back;
            EXPECT_EQ(t.pictures[i].mime, want.mime);
            EXPECT_EQ(t.pictures[i].type, want.type);
            EXPECT_EQ(t.pictures[i].description, want.description);
            EXPECT_TRUE(t.pictures[i].data == want.data) << "picture " << i << " differs";
        }
    }

    // The data is filled in during SetUp, before the source is tagged.
    Picture front{"image/jpeg", 3, "Front", ""};
    Picture back{"image/png", 4, "Back", ""};
    // The tagged FLAC's path, set in SetUp.
    std::string source;
};

TEST_F(RichFlac, KeepsEverythingInMp3)
{
    // Format 2 writes out/rich.mp3.
    Convert({source}, 2);
    const OutputTags t = ReadOutput(Out(source, "mp3"));
    // Both artists come back as two values.
    EXPECT_EQ(t.fields.at("ARTIST"), (std::vector<std::string>{"First Artist", "Second Artist"}));
    EXPECT_EQ(t.fields.at("DISCNUMBER"), std::vector<std::string>{"1/2"});
    EXPECT_EQ(t.fields.at("COMPOSER"), std::vector<std::string>{"Composer"});
    EXPECT_EQ(t.fields.at("BPM"), std::vector<std::string>{"120"});
    EXPECT_EQ(t.fields.at("LYRICS"), std::vector<std::string>{"la la la"});
    EXPECT_EQ(t.fields.at("REPLAYGAIN_TRACK_GAIN"), std::vector<std::string>{"-6.50 dB"});
    EXPECT_EQ(t.fields.at("REPLAYGAIN_TRACK_PEAK"), std::vector<std::string>{"0.988"});
    EXPECT_EQ(t.fields.at("REPLAYGAIN_ALBUM_GAIN"), std::vector<std::string>{"-7.00 dB"});
    EXPECT_EQ(t.fields.at("REPLAYGAIN_ALBUM_PEAK"), std::vector<std::string>{"0.999"});
    EXPECT_EQ(t.fields.at("MUSICBRAINZ_TRACKID"), std::vector<std::string>{"0b6f5d2e-9a4c-4d2b-8d8e-1f2e3d4c5b6a"});
    EXPECT_EQ(t.fields.at("MUSICBRAINZ_ALBUMID"), std::vector<std::string>{"1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f"});
    EXPECT_EQ(t.fields.at("MOOD_OF_THE_DAY"), std::vector<std::string>{"sunny"});
    ExpectCovers(t);
    // Several artists as ID3v2.4 multi-values.
    TagLib::MPEG::File mp3(Out(source, "mp3").c_str(), false);
    ASSERT_TRUE(mp3.ID3v2Tag());
    // The tag must be version 2.4 with a single TPE1 frame, so the two artists are values of one
    // frame rather than two frames.
    EXPECT_EQ(mp3.ID3v2Tag()->header()->majorVersion(), 4u);
    EXPECT_EQ(mp3.ID3v2Tag()->frameList("TPE1").size(), 1u);
}

TEST_F(RichFlac, KeepsEverythingInWma)
{
    // Format 3 writes out/rich.wma.
    Convert({source}, 3);
    const OutputTags t = ReadOutput(Out(source, "wma"));
    // ASF's one artist text holds both.
    EXPECT_EQ(t.fields.at("ARTIST"), std::vector<std::string>{"First Artist; Second Artist"});
    EXPECT_EQ(t.fields.at("DISCNUMBER"), std::vector<std::string>{"1/2"});
    EXPECT_EQ(t.fields.at("COMPOSER"), std::vector<std::string>{"Composer"});
    EXPECT_EQ(t.fields.at("BPM"), std::vector<std::string>{"120"});
    EXPECT_EQ(t.fields.at("LYRICS"), std::vector<std::string>{"la la la"});
    EXPECT_EQ(t.fields.at("MUSICBRAINZ_TRACKID"), std::vector<std::string>{"0b6f5d2e-9a4c-4d2b-8d8e-1f2e3d4c5b6a"});
    // ReplayGain fields come back as lower-case ASF attributes and the user's field under its own
    // name, all read from raw.
    EXPECT_EQ(t.raw.at("replaygain_track_gain"), std::vector<std::string>{"-6.50 dB"});
    EXPECT_EQ(t.raw.at("replaygain_album_peak"), std::vector<std::string>{"0.999"});
    EXPECT_EQ(t.raw.at("MOOD_OF_THE_DAY"), std::vector<std::string>{"sunny"});
    ExpectCovers(t);
    // The file with its covers still reads and decodes without a complaint.
    EXPECT_EQ(ProbeAudio(Out(source, "wma"), true).errors, "");
}

TEST_F(RichFlac, WithTheSettingOffOnlyTheEightFieldsGo)
{
    // With KeepAllTags at 0, only the basic fields and an encoder field remain, and no pictures
    // are kept.
    settings.KeepAllTags = 0;
    for (const int format : {2, 3}) {
        SCOPED_TRACE(format);
        Convert({source}, format);
        const OutputTags t = ReadOutput(Out(source, format == 2 ? "mp3" : "wma"));
        EXPECT_TRUE(t.pictures.empty());
        // Each listed field must be gone from the output.
        for (const char* gone : {"DISCNUMBER", "COMPOSER", "BPM", "LYRICS", "REPLAYGAIN_TRACK_GAIN",
                                 "MUSICBRAINZ_TRACKID", "MOOD_OF_THE_DAY"})
            EXPECT_EQ(t.fields.count(gone), 0u) << gone;
        EXPECT_EQ(t.raw.count("replaygain_track_gain"), 0u);
        // In both formats the two artists arrive joined as one "; " text.
        EXPECT_EQ(t.fields.at("ARTIST"), std::vector<std::string>{"First Artist; Second Artist"});
        EXPECT_EQ(t.fields.at("TITLE"), std::vector<std::string>{"Song"});
        EXPECT_EQ(t.fields.at("TRACKNUMBER"), std::vector<std::string>{"2"});
        // The encoder field is present with exactly one value.
        EXPECT_EQ(t.fields.at("ENCODEDBY").size(), 1u);
    }
}

TEST_F(Sources, HighResolutionFlacGetsTheAutomaticRateUnclipped)
{
    // 96 kHz and 192 kHz sources, each converted to MP3 and then to WMA.
    for (const int rate : {96000, 192000}) {
        // 24-bit, peaks at -1 dBFS.
        const std::string path = dir.file("hires" + std::to_string(rate / 1000) + ".flac");
        // sox writes 2 seconds of two sine tones mixed at 24 bits and lowered by 1 dB.
        int status = 0;
        RunCommand("sox -q -n -r " + std::to_string(rate) + " -c 2 -b 24 " + ShellQuote(path) +
                       " synth 2 sine 1000 sine 1500 gain -1",
                   &status);
        ASSERT_EQ(status, 0);
        // Freq 0, which the test's name calls the automatic rate.
        settings.Freq = 0;
        for (const int format : {2, 3}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz to " << (format == 2 ? "MP3" : "WMA"));
            Convert({path}, format);
            const std::string out = Out(path, format == 2 ? "mp3" : "wma");
            const ProbeResult probe = ProbeAudio(out);
            ASSERT_TRUE(probe.ok);
            // MP3 expects AutoSampleRate of the source's rate. WMA expects the sample rate of the
            // profile whose number matches settings.Profile.
            int want = int(AutoSampleRate(uint32_t(rate)));
            if (format == 3)
                for (const WmaProfile& p : WmaWriter(engine.formats).Profiles())
                    if (p.number == settings.Profile)
                        want = p.sampleRate;
            EXPECT_EQ(probe.sampleRate, want);
            EXPECT_NEAR(DecodedSeconds(out), 2.0, (format == 2 ? 1152.0 : 2048.0) / probe.sampleRate);
            // sox's own measure of the decoded output: the peak stays below full scale.
            const std::string wav = dir.file("decoded.wav");
            // Decoded to 16-bit WAV so that sox can measure it.
            RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(out) + " -c:a pcm_s16le " + ShellQuote(wav),
                       &status);
            ASSERT_EQ(status, 0);
            const std::string stats = RunCommand("sox " + ShellQuote(wav) + " -n stats 2>&1");
            std::smatch m;
            // Takes the number after "Pk lev dB" in the stats output; a missing match fails with
            // the full text shown.
            ASSERT_TRUE(std::regex_search(stats, m, std::regex(R"(Pk lev dB\s+(-?[0-9.]+))"))) << stats;
            const double peak = std::stod(m[1]);
            // The peak must stay between -2 and -0.3 dB: close to the -1 dB written, and not
            // pushed to full scale.
            EXPECT_LT(peak, -0.3) << stats;
            EXPECT_GT(peak, -2.0) << stats; // the signal is all there
            // Nothing was clipped on the way.
            ASSERT_TRUE(std::regex_search(stats, m, std::regex(R"(Flat factor\s+([0-9.]+))"))) << stats;
            // A flat factor of 0 means no runs of samples sit at the peak level, so nothing was
            // clipped.
            EXPECT_EQ(std::stod(m[1]), 0.0) << stats;
        }
    }
}

TEST_F(Sources, AFloatWavAndASixChannelFlacConvert)
{
    // A 32-bit float WAV at 48000 Hz.
    const std::string fl = Make("float.wav", "-c:a pcm_f32le", 48000);
    const std::string six = dir.file("six.flac");
    int status = 0;
    // A 6-channel FLAC at 44100 Hz, written directly because Make always asks for two channels.
    RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 6 "
               "-c:a flac " + ShellQuote(six),
               &status);
    ASSERT_EQ(status, 0);
    Convert({fl, six}, 2);
    for (const std::string& src : {fl, six}) {
        const ProbeResult probe = ProbeAudio(Out(src, "mp3"));
        ASSERT_TRUE(probe.ok) << src;
        // Both outputs are stereo, and each decodes to 1 second within one MP3 frame.
        EXPECT_EQ(probe.channels, 2) << src;
        EXPECT_NEAR(DecodedSeconds(Out(src, "mp3")), 1.0, 1152.0 / probe.sampleRate) << src;
    }
}

TEST_F(Sources, AnOldFilterScansMp3AndWmaOnlyAndNoFilterScansEveryType)
{
    // One MP3, one WMA and every kSources type, each 0.2 seconds long, in one folder.
    fs::create_directories(dir.file("lib"));
    fs::copy_file(Fixture("tiny44k_1s.mp3"), dir.file("lib/a.mp3"));
    fs::copy_file(Fixture("plain32k.wma"), dir.file("lib/b.wma"));
    for (const SourceCase& c : kSources)
        Make(std::string("lib/") + c.name, c.ffmpegArgs, c.rate, 0.2);
    // Each scan starts from a fresh config folder holding only the given Config.ini. It starts the
    // settings store on it and lists the file names ScanFolder reports for the extensions taken
    // from the resulting Filter.
    auto scan = [&](const std::string& config) {
        const std::string data = dir.file("config");
        fs::remove_all(data);
        fs::create_directories(data);
        WriteFileBytes(data + "/Config.ini", config);
        SettingsStore store(platform, data);
        store.StartUp();
        std::vector<std::string> names;
        ScanFolder(dir.file("lib"), false, ScanExtensionsFromFilter(store.settings.Filter),
                   [&](const std::string& path) { names.push_back(fs::path(path).filename().string()); });
        return names;
    };
    // A config with Filter=6 scans only the MP3 and WMA files.
    EXPECT_EQ(scan("[OUTPUT]\nFilter=6\n"), (std::vector<std::string>{"a.mp3", "b.wma"}));
    // A config without a Filter key scans every type, listed in this order.
    EXPECT_EQ(scan("[OUTPUT]\nOutputFormat=2\n"),
              (std::vector<std::string>{"a.mp3", "b.wma", "flac.flac", "ogg.ogg", "opus.opus", "aac.m4a", "alac.m4a",
                                        "wav.wav", "aiff.aiff"}));
}

TEST_F(Sources, BrokenTagsNeverStopAConversion)
{
    // A FLAC whose picture block says it holds far more than it does.
    const std::string path = Make("bad.flac", "-c:a flac", 44100);
    // A FLAC with a title and one 100-byte picture.
    TagSource(path, {{"TITLE", {"Bad"}}}, {{"image/png", 3, "x", RandomBytes(100, 4)}});
    std::string bytes;
    {
        const std::vector<unsigned char> b = ReadFileBytes(path);
        bytes.assign(b.begin(), b.end());
    }
    // The MIME text occurs once in the file and marks where the picture block's fields are.
    const size_t mime = bytes.find("image/png");
    ASSERT_NE(mime, std::string::npos);
    // The picture data length field, 4 + 9 + 4 + 1 + 16 bytes after the MIME text.
    const size_t length = mime + 9 + 4 + 1 + 16;
    // In the FLAC picture block this byte is the most significant byte of a big-endian length, so
    // the block claims far more than its 100 bytes.
    bytes[length] = '\x7f';
    WriteFileBytes(path, bytes);

    // The conversion must still succeed and produce a readable MP3 despite the broken picture.
    const std::vector<LogLine> logs = Convert({path}, 2);
    const ProbeResult probe = ProbeAudio(Out(path, "mp3"));
    EXPECT_TRUE(probe.ok);
    bool ok = false;
    for (const LogLine& l : logs)
        ok = ok || l.text == "Converting status: OK.";
    EXPECT_TRUE(ok);
}

TEST_F(Sources, FieldsWithoutAPlaceAreLoggedOnceAndTheRestGoesAlong)
{
    // Starts from an ID3v2.4 fixture and adds two rating frames and one user text frame.
    const std::string path = dir.file("rated.mp3");
    fs::copy_file(Fixture("ffmpeg_id3v24.mp3"), path);
    {
        TagLib::MPEG::File f(path.c_str(), false);
        TagLib::ID3v2::Tag* tag = f.ID3v2Tag(true);
        // Two POPM frames of the same field, told apart by their owner.
        for (const char* owner : {"a@example.org", "b@example.org"}) {
            auto* popm = new TagLib::ID3v2::PopularimeterFrame;
            popm->setEmail(owner);
            popm->setRating(200);
            tag->addFrame(popm);
        }
        // A TXXX field named CATALOG, which has a place in WMA as an attribute of that name.
        tag->addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(W("CATALOG"), TagLib::StringList(W("X-1"))));
        ASSERT_TRUE(f.save());
    }
    // Two files with the same field: one information line for the batch.
    const std::string again = dir.file("rated again.mp3");
    // A second copy, so the same field occurs in two files of one batch.
    fs::copy_file(path, again);
    // Converting to WMA, where POPM has no place.
    const std::vector<LogLine> logs = Convert({path, again}, 3);
    int popm = 0;
    for (const LogLine& l : logs)
        if (l.text.find("POPM") != std::string::npos) {
            ++popm;
            // One information line covers both frames in both files; the exact text and status are
            // fixed.
            EXPECT_EQ(l.text, "Tag field POPM has no place in the output; not carried over.");
            EXPECT_EQ(l.status, LogStatus::Info);
        }
    EXPECT_EQ(popm, 1);
    const OutputTags t = ReadOutput(Out(path, "wma"));
    // The TXXX field arrives as a WMA attribute under its description.
    EXPECT_EQ(t.raw.at("CATALOG"), std::vector<std::string>{"X-1"});
    // The fixture's own artist still arrives unchanged.
    EXPECT_EQ(t.fields.at("ARTIST"), std::vector<std::string>{"Björk"});
}

// From ID3v2 to ID3v2 the frames without a row in the tag map go along as
// they are, and nothing is logged about them; TLEN only when it gives the
// output's length. Written and read back with mutagen.
TEST_F(Sources, Id3v2FramesWithoutARowGoFromMp3ToMp3AsTheyAre)
{
    // A mutagen script that adds to the file in argv[1] a rating, private data, two sort fields,
    // an iTunNORM comment and a TLEN frame holding argv[2], then saves as ID3v2.4.
    const char* const addFrames =
        "import sys\n"
        "from mutagen.id3 import ID3, POPM, PRIV, TSOA, TSOP, TLEN, COMM\n"
        "t = ID3(sys.argv[1])\n"
        "t.add(POPM(email='a@example.org', rating=200, count=3))\n"
        "t.add(PRIV(owner='WM/MediaClassPrimaryID', data=b'\\x01\\x02\\x03'))\n"
        "t.add(TSOA(encoding=3, text=['Album, The']))\n"
        "t.add(TSOP(encoding=3, text=['Artist, The']))\n"
        "t.add(TLEN(encoding=3, text=[sys.argv[2]]))\n"
        "t.add(COMM(encoding=3, lang='eng', desc='iTunNORM', text=[' 00000A']))\n"
        "t.save(v2_version=4)\n";
    // Prints those frames from the output on one line, with "-" when the output has no TLEN.
    const char* const digest = "import sys, mutagen\n"
                               "t = mutagen.File(sys.argv[1]).tags\n"
                               "p = t['POPM:a@example.org']\n"
                               "print(p.rating, p.count, t['PRIV:WM/MediaClassPrimaryID:\\x01\\x02\\x03'].data,\n"
                               "      t['TSOA'].text, t['TSOP'].text, t['COMM:iTunNORM:eng'].text,\n"
                               "      t['TLEN'].text if 'TLEN' in t else '-')\n";
    // 1000 ms is the file's length; 99000 ms is not.
    for (const char* tlen : {"1000", "99000"}) {
        // Each pass uses its own source, frames1000.mp3 or frames99000.mp3, so the outputs do not
        // collide.
        SCOPED_TRACE(tlen);
        const std::string path = dir.file(std::string("frames") + tlen + ".mp3");
        fs::copy_file(Fixture("ffmpeg_id3v24.mp3"), path);
        int status = 0;
        // argv[1] is the file path and argv[2] is the TLEN value.
        RunCommand("/usr/bin/python3 -c " + ShellQuote(addFrames) + " " + ShellQuote(path) + " " + tlen, &status);
        ASSERT_EQ(status, 0);
        const std::vector<LogLine> logs = Convert({path}, 2);
        for (const LogLine& l : logs)
            EXPECT_EQ(l.text.find("has no place"), std::string::npos) << l.text;
        const std::string out = RunCommand("/usr/bin/python3 -c " + ShellQuote(digest) + " " +
                                               ShellQuote(Out(path, "mp3")) + " 2>&1",
                                           &status);
        EXPECT_EQ(status, 0) << out;
        // Every added frame comes back byte for byte. TLEN is kept only as "1000", which matches
        // the output's length; the 99000 value is dropped.
        EXPECT_EQ(out, std::string("200 3 b'\\x01\\x02\\x03' ['Album, The'] ['Artist, The'] [' 00000A'] ") +
                           (std::string(tlen) == "1000" ? "['1000']" : "-") + "\n");
    }
}

} // namespace
