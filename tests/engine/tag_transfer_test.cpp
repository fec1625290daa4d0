// The tag step: what a converted file carries, read back with TagLib.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include "PipelineHarness.h"
#include "TestSupport.h"
#include "engine/Formats.h"
#include "base/Types.h"
#include "engine/ConvJob.h"
#include "engine/ConversionTask.h"
#include "engine/EngineObjects.h"
#include "engine/Pipeline.h"
#include "tags/TagWriter.h"

namespace {

namespace fs = std::filesystem;

// Text the tag step is expected to write as the encoded-by value in ID3v2 TENC, the APE ENCODED BY
// item and WM/EncodedBy; the CR LF inside is compared as part of the whole string.
const std::string kEncodedBy = "Wavorin\r\nhttps://wavorin.org";

// to8Bit(true) yields UTF-8, so non-Latin text read from any tag compares equal to the UTF-8
// literals in the expectations.
std::string U8(const TagLib::String& s) { return s.to8Bit(true); }

// Every tag value of an MP3 file as "kind:field" → text: "v1:artist",
// "v2:TPE1", "v2:comment", "ape:ARTIST". Absent tags give no keys.
std::map<std::string, std::string> Mp3Tags(const std::string& path)
{
    std::map<std::string, std::string> out;
    // false asks TagLib not to read audio properties; only tags are needed here.
    TagLib::MPEG::File f(path.c_str(), false);
    if (f.hasID3v1Tag()) {
        const TagLib::ID3v1::Tag* t = f.ID3v1Tag();
        out["v1:artist"] = U8(t->artist());
        out["v1:album"] = U8(t->album());
        out["v1:title"] = U8(t->title());
        out["v1:genre"] = U8(t->genre());
        out["v1:comment"] = U8(t->comment());
        // ID3v1 keeps track and year as numbers, so "3/12" reads back "3", "2005-06-01" reads
        // "2005" and an empty date reads "0".
        out["v1:track"] = std::to_string(t->track());
        out["v1:year"] = std::to_string(t->year());
    }
    if (f.hasID3v2Tag()) {
        const TagLib::ID3v2::Tag* t = f.ID3v2Tag();
        // For each ID3v2 frame ID only the first frame's text is kept, under the raw four-letter
        // ID such as "v2:TPE1".
        for (const auto& kv : t->frameListMap())
            if (!kv.second.isEmpty())
                out["v2:" + std::string(kv.first.data(), kv.first.size())] = U8(kv.second.front()->toString());
        // Read through comment() so tests can check the comment text under one fixed key whatever
        // frame holds it.
        out["v2:comment"] = U8(t->comment());
    }
    // APE keys are kept as stored, spaces included, as in "ape:ALBUM ARTIST".
    if (f.hasAPETag())
        for (const auto& kv : f.APETag()->itemListMap())
            out["ape:" + U8(kv.first)] = U8(kv.second.toString());
    return out;
}

struct Kinds {
    bool v1, v2, ape;
};

// One TagLib open reports which of the three tag kinds the file carries, again without audio
// properties.
Kinds Mp3Kinds(const std::string& path)
{
    TagLib::MPEG::File f(path.c_str(), false);
    return {f.hasID3v1Tag(), f.hasID3v2Tag(), f.hasAPETag()};
}

// Every field defaults to empty, so TagTexts{} stands for a source with no text at all.
struct TagTexts {
    const char* artist = "";
    const char* albumArtist = "";
    const char* album = "";
    const char* track = "";
    const char* title = "";
    const char* genre = "";
    const char* date = "";
    const char* comment = "";
};

// Track "3/12" and a full date let the tests see ID3v1 narrow them to 3 and 2005 while ID3v2, APE
// and ASF keep the whole text.
const TagTexts kFull{"Artist", "Album Artist", "Album", "3/12", "Title", "Rock", "2005-06-01", "Comment"};

void SetTexts(CConversionTask& t, const TagTexts& x)
{
    t.m_tags.artist = x.artist;
    t.m_tags.albumArtist = x.albumArtist;
    t.m_tags.album = x.album;
    t.m_tags.track = x.track;
    t.m_tags.title = x.title;
    t.m_tags.genre = x.genre;
    t.m_tags.date = x.date;
    t.m_tags.comment = x.comment;
}

// One tag step on a copy of an untagged file, as the encoder thread runs it.
struct TagStep {
    TempDir dir;
    EngineObjects engine;
    // job holds a pointer to reporter; declared before job, reporter is built first and destroyed
    // after it.
    RecordingReporter reporter;
    ConvJob job;
    CConversionTask task;
    bool result = false;

    TagStep(const std::string& fixture, const std::string& outName, uint8_t sourceTags, const TagTexts& texts)
    {
        job.reporter = &reporter;
        job.m_running = true;
        task.m_outputPath = dir.file(outName);
        // An empty fixture name leaves no file at the output path, the setup the missing-output
        // test needs.
        if (!fixture.empty())
            fs::copy_file(Fixture(fixture), task.m_outputPath);
        task.m_sourceTags = sourceTags;
        SetTexts(task, texts);
    }
    void Run(AudioFormat format)
    {
        task.m_outputFormat = format;
        // Only WriteTags runs, with no decode or encode; result is its return value.
        result = PipelineRun::Create(task, job, engine)->WriteTags();
    }
    void RunMp3() { Run(AudioFormat::Mp3); }
    void RunWma() { Run(AudioFormat::Wma); }
};

using Expect = std::pair<const char*, std::optional<std::string>>; // key, text or absent

struct Mp3Case {
    const char* name;
    // Bit set of the source's tag kinds: the cases show 1 giving ID3v1, 2 ID3v2 and 4 APE on the
    // MP3, while 8 (a WMA source) gives ID3v1 and ID3v2.
    uint8_t sourceTags;
    TagTexts texts;
    Kinds kinds;
    // A nullopt text means the key must be absent; a text must match exactly; keys not listed are
    // not checked.
    std::vector<Expect> expect;
};

void PrintTo(const Mp3Case& c, std::ostream* os) { *os << c.name; }

class Mp3TagTransfer : public ::testing::TestWithParam<Mp3Case> {};

TEST_P(Mp3TagTransfer, OutputCarriesTheSourceKindsAndTexts)
{
    const Mp3Case& c = GetParam();
    TagStep step("tiny44k_1s.mp3", "out.mp3", c.sourceTags, c.texts);
    // Taken before the step so an untagged source can be shown to gain not a single byte.
    const long long sizeBefore = FileSize(step.task.m_outputPath);
    step.RunMp3();
    EXPECT_TRUE(step.result);
    EXPECT_TRUE(step.reporter.Errors().empty());

    const Kinds k = Mp3Kinds(step.task.m_outputPath);
    EXPECT_EQ(k.v1, c.kinds.v1) << "ID3v1";
    EXPECT_EQ(k.v2, c.kinds.v2) << "ID3v2";
    EXPECT_EQ(k.ape, c.kinds.ape) << "APE";
    if (!c.kinds.v1 && !c.kinds.v2 && !c.kinds.ape) {
        EXPECT_EQ(FileSize(step.task.m_outputPath), sizeBefore) << "an untagged source leaves the file as encoded";
    }

    const auto tags = Mp3Tags(step.task.m_outputPath);
    for (const auto& [key, value] : c.expect) {
        const auto it = tags.find(key);
        if (!value) {
            EXPECT_EQ(it, tags.end()) << key << " should be absent";
        } else {
            ASSERT_NE(it, tags.end()) << key << " missing";
            EXPECT_EQ(it->second, *value) << key;
        }
    }
    // The decoder still sees a clean MP3 of one second.
    const ProbeResult probe = ProbeAudio(step.task.m_outputPath, true);
    // Tagging must leave the one-second audio decodable and its length unchanged.
    EXPECT_TRUE(probe.ok);
    EXPECT_NEAR(probe.duration, 1.0, 0.1);
}

const TagTexts kNoAlbum{"Artist", "", "", "7", "Title", "", "", ""};
// Latin-1 letters (ö, ü, ï, ß) mixed with CJK characters that have no Latin-1 form, to show how
// each tag kind stores them.
const TagTexts kForeign{"Björk", "", "東京", "", "Ünïcode 東京", "", "1999", "Grüße"};

INSTANTIATE_TEST_SUITE_P(
    Table, Mp3TagTransfer,
    ::testing::Values(
        Mp3Case{"wma_source_gets_id3v1_and_id3v2",
                8,
                kFull,
                {true, true, false},
                {{"v1:artist", "Artist"},
                 {"v1:album", "Album"},
                 {"v1:title", "Title"},
                 {"v1:genre", "Rock"},
                 {"v1:comment", "Comment"},
                 {"v1:track", "3"},
                 {"v1:year", "2005"},
                 {"v2:TPE1", "Artist"},
                 {"v2:TPE2", "Album Artist"},
                 {"v2:TALB", "Album"},
                 {"v2:TRCK", "3/12"},
                 {"v2:TIT2", "Title"},
                 {"v2:TCON", "Rock"},
                 {"v2:TDRC", "2005-06-01"},
                 {"v2:comment", "Comment"},
                 {"v2:TENC", kEncodedBy}}},
        Mp3Case{"id3v2_and_ape_source_gets_exactly_those",
                2 | 4,
                kFull,
                {false, true, true},
                {{"v2:TPE1", "Artist"},
                 {"v2:TENC", kEncodedBy},
                 {"ape:ARTIST", "Artist"},
                 {"ape:ALBUM ARTIST", "Album Artist"},
                 {"ape:ALBUM", "Album"},
                 {"ape:TRACK", "3/12"},
                 {"ape:TITLE", "Title"},
                 {"ape:GENRE", "Rock"},
                 {"ape:DATE", "2005-06-01"},
                 {"ape:COMMENT", "Comment"},
                 {"ape:ENCODED BY", kEncodedBy}}},
        Mp3Case{"id3v1_source_gets_only_id3v1",
                1,
                kFull,
                {true, false, false},
                {{"v1:artist", "Artist"}, {"v1:track", "3"}, {"v1:year", "2005"}, {"v2:TENC", std::nullopt}}},
        Mp3Case{"untagged_source_gets_no_tag_at_all", 0, kFull, {false, false, false}, {{"v2:TENC", std::nullopt}}},
        Mp3Case{"empty_album_leaves_no_frame_and_no_item",
                1 | 2 | 4,
                kNoAlbum,
                {true, true, true},
                {{"v2:TALB", std::nullopt},
                 {"ape:ALBUM", std::nullopt},
                 {"v2:TPE2", std::nullopt},
                 {"ape:ALBUM ARTIST", std::nullopt},
                 {"v1:album", ""},
                 {"v1:track", "7"},
                 {"v1:year", "0"},
                 {"v2:TRCK", "7"},
                 {"ape:TRACK", "7"},
                 {"ape:ENCODED BY", kEncodedBy}}},
        Mp3Case{"non_latin_text_becomes_question_marks_only_in_id3v1",
                1 | 2 | 4,
                kForeign,
                {true, true, true},
                {{"v1:artist", "Björk"},
                 {"v1:album", "??"},
                 {"v1:title", "Ünïcode ??"},
                 {"v1:comment", "Grüße"},
                 {"v2:TPE1", "Björk"},
                 {"v2:TALB", "東京"},
                 {"v2:TIT2", "Ünïcode 東京"},
                 {"v2:comment", "Grüße"},
                 {"ape:ALBUM", "東京"},
                 {"ape:TITLE", "Ünïcode 東京"}}}),
    [](const ::testing::TestParamInfo<Mp3Case>& i) { return std::string(i.param.name); });

// The last 128 bytes are the ID3v1 block: "TAG", then 30-byte title, artist from offset 33, album
// from offset 63, each padded with zeros; "Björk" must take five bytes there, ö as a single
// Latin-1 byte rather than two UTF-8 bytes.
TEST(TagTransfer, Id3v1HoldsLatin1Bytes)
{
    TagStep step("tiny44k_1s.mp3", "out.mp3", 1, kForeign);
    step.RunMp3();
    ASSERT_TRUE(step.result);
    const auto bytes = ReadFileBytes(step.task.m_outputPath);
    ASSERT_GE(bytes.size(), 128u);
    const std::string v1(bytes.end() - 128, bytes.end());
    ASSERT_EQ(v1.substr(0, 3), "TAG");
    EXPECT_EQ(v1.substr(33, 6), std::string("Bj\xF6rk\0", 6)) << "artist field";
    EXPECT_EQ(v1.substr(63, 3), std::string("??\0", 3)) << "album field";
}

struct WmaCase {
    const char* name;
    uint8_t sourceTags;
    TagTexts texts;
    std::vector<Expect> expect; // "artist", "title" (content description) or an attribute name
};

void PrintTo(const WmaCase& c, std::ostream* os) { *os << c.name; }

class WmaTagTransfer : public ::testing::TestWithParam<WmaCase> {};

TEST_P(WmaTagTransfer, OutputCarriesTheAttributes)
{
    const WmaCase& c = GetParam();
    TagStep step("plain32k.wma", "out.wma", c.sourceTags, c.texts);
    step.RunWma();
    EXPECT_TRUE(step.result);
    EXPECT_TRUE(step.reporter.Errors().empty());

    // false again skips audio properties; only the ASF header objects are read back.
    TagLib::ASF::File f(step.task.m_outputPath.c_str(), false);
    ASSERT_TRUE(f.isValid());
    const TagLib::ASF::Tag* tag = f.tag();
    ASSERT_NE(tag, nullptr);
    for (const auto& [key, value] : c.expect) {
        const std::string k = key;
        // Artist and title live in the content description, not the attribute list; these rows
        // must carry a text, since *value is read without a check.
        if (k == "artist") {
            EXPECT_EQ(U8(tag->artist()), *value);
            continue;
        }
        if (k == "title") {
            EXPECT_EQ(U8(tag->title()), *value);
            continue;
        }
        const auto& map = tag->attributeListMap();
        const auto it = map.find(key);
        if (!value) {
            EXPECT_EQ(it, map.end()) << key << " should be absent";
            continue;
        }
        ASSERT_NE(it, map.end()) << key << " missing";
        // Each attribute must appear once and as Unicode text, not as a number, even for
        // WM/TrackNumber and WM/Year.
        ASSERT_EQ(it->second.size(), 1u) << key;
        EXPECT_EQ(it->second.front().type(), TagLib::ASF::Attribute::UnicodeType) << key;
        EXPECT_EQ(U8(it->second.front().toString()), *value) << key;
    }
    const ProbeResult probe = ProbeAudio(step.task.m_outputPath, true);
    EXPECT_TRUE(probe.ok);
    // The stream must still decode as wmav2 without errors after the header was rewritten.
    EXPECT_EQ(probe.codec, "wmav2");
    EXPECT_EQ(probe.errors, "");
}

// Unlike MP3, WMA output writes empty album and album artist as empty attributes, and an untagged
// source (0) still gets WM/EncodedBy plus an empty WM/Genre.
INSTANTIATE_TEST_SUITE_P(
    Table, WmaTagTransfer,
    ::testing::Values(WmaCase{"every_field",
                              8,
                              kFull,
                              {{"artist", "Artist"},
                               {"title", "Title"},
                               {"WM/AlbumArtist", "Album Artist"},
                               {"WM/AlbumTitle", "Album"},
                               {"WM/TrackNumber", "3/12"},
                               {"WM/Genre", "Rock"},
                               {"WM/Year", "2005-06-01"},
                               {"Description", "Comment"},
                               {"WM/EncodedBy", kEncodedBy}}},
                      WmaCase{"empty_album_is_still_written_empty",
                              2,
                              kNoAlbum,
                              {{"WM/AlbumTitle", ""}, {"WM/AlbumArtist", ""}, {"WM/TrackNumber", "7"}}},
                      WmaCase{"untagged_source_still_gets_encoded_by",
                              0,
                              TagTexts{},
                              {{"WM/EncodedBy", kEncodedBy}, {"WM/Genre", ""}}},
                      WmaCase{"non_latin_text_kept",
                              1,
                              kForeign,
                              {{"artist", "Björk"}, {"WM/AlbumTitle", "東京"}, {"Description", "Grüße"}}}),
    [](const ::testing::TestParamInfo<WmaCase>& i) { return std::string(i.param.name); });

TEST(TagTransfer, MissingOutputIsReportedWithItsPath)
{
    // The same missing-file case is checked for both writers, each with its own extension.
    for (const bool wma : {false, true}) {
        SCOPED_TRACE(wma ? "wma" : "mp3");
        // A path with a percent sign: it must come out as it is, not as a format.
        TagStep step("", wma ? "gone %s 100%.wma" : "gone %s 100%.mp3", 1 | 2, kFull);
        wma ? step.RunWma() : step.RunMp3();
        EXPECT_FALSE(step.result);
        const auto logs = step.reporter.Logs();
        ASSERT_EQ(logs.size(), 1u);
        // Exactly one log line: the fixed text followed directly by the path, with no separator,
        // and its status is Error.
        EXPECT_EQ(logs[0].text, "Fail to write tag!" + step.task.m_outputPath);
        EXPECT_EQ(logs[0].status, LogStatus::Error);
        EXPECT_TRUE(step.job.m_running) << "a tag failure does not stop the batch";
        // A failed tag step must not create the output file it could not find.
        EXPECT_FALSE(FileExists(step.task.m_outputPath));
    }
}

TEST(TagTransfer, ConvertedMp3CarriesTheTags)
{
    TempDir dir;
    Pipeline p;
    const std::string out = dir.file("out.mp3");
    CConversionTask t =
        MakeTask(Fixture("lame_id3v23.mp3"), AudioFormat::Mp3, 44100, 2, out, AudioFormat::Mp3, 44100, 2, 1.0);
    t.m_sourceTags = 1 | 2;
    SetTexts(t, kForeign);
    // kForeign has no track, so one is set to see ID3v2 keep "3/12" while ID3v1 keeps only 3.
    t.m_tags.track = "3/12";
    ASSERT_TRUE(p.Run(t));
    EXPECT_TRUE(p.reporter.Errors().empty()) << p.reporter.Errors().front();

    // The source kinds map to the same output kinds here, and no APE tag appears.
    EXPECT_EQ(Mp3OutputTagKinds(t.m_sourceTags), 1 | 2);
    const Kinds k = Mp3Kinds(out);
    EXPECT_TRUE(k.v1);
    EXPECT_TRUE(k.v2);
    EXPECT_FALSE(k.ape);
    auto tags = Mp3Tags(out);
    EXPECT_EQ(tags["v2:TPE1"], "Björk");
    EXPECT_EQ(tags["v2:TRCK"], "3/12");
    EXPECT_EQ(tags["v2:TENC"], kEncodedBy);
    EXPECT_EQ(tags["v1:track"], "3");
    EXPECT_EQ(tags["v1:album"], "??");
    // ffmpeg reads the tag too, and the audio after it.
    const std::string meta =
        RunCommand("ffprobe -v error -show_entries format_tags=artist,album -of default=nw=1 " + ShellQuote(out));
    EXPECT_NE(meta.find("TAG:artist=Björk"), std::string::npos) << meta;
    EXPECT_NE(meta.find("TAG:album=東京"), std::string::npos) << meta;
    const ProbeResult probe = ProbeAudio(out, true);
    EXPECT_TRUE(probe.ok);
    EXPECT_NEAR(probe.duration, 1.0, 0.1);
    EXPECT_EQ(probe.errors, "");
}

TEST(TagTransfer, FailedEncodeStillTriesTheTagsAndSaysSo)
{
    TempDir dir;
    Pipeline p;
    // The folder does not exist, so the encoder cannot create the output file.
    const std::string out = dir.file("no such folder/out.mp3");
    CConversionTask t =
        MakeTask(Fixture("tiny44k_1s.mp3"), AudioFormat::Mp3, 44100, 2, out, AudioFormat::Mp3, 44100, 2, 1.0);
    t.m_sourceTags = 2;
    t.m_tags.artist = "A";
    // Run still returns true; the tag step runs after the failed encode and its failure is the
    // last error reported.
    ASSERT_TRUE(p.Run(t));
    const auto errors = p.reporter.Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Fail to write tag!" + out);
    EXPECT_FALSE(FileExists(out));
}

} // namespace

// A partial file kept after a stop is marked as this program's, so that a
// later run replaces it instead of numbering its own output beside it.
TEST(TagTransfer, KeptPartialFilesOfEveryOutputAreKnownAsOurs)
{
    struct Case {
        AudioFormat format;
        const char* name;
        const char* ffmpegArgs;
    };
    // Each file is made by ffmpeg from a half-second sine with a title tag, not by the pipeline;
    // ALAC uses its own name b.m4a.
    for (const Case& c : {Case{AudioFormat::Flac, "a.flac", "-c:a flac"}, Case{AudioFormat::Ogg, "a.ogg", "-c:a libvorbis"},
                          Case{AudioFormat::Opus, "a.opus", "-c:a libopus"}, Case{AudioFormat::M4a, "a.m4a", "-c:a aac"},
                          Case{AudioFormat::Alac, "b.m4a", "-c:a alac"}, Case{AudioFormat::Wav, "a.wav", "-c:a pcm_s16le"},
                          Case{AudioFormat::Aiff, "a.aiff", "-c:a pcm_s16be"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file(c.name);
        int status = 0;
        // status receives the command's exit code, checked before the file is used.
        RunCommand(std::string("ffmpeg -nostdin -v error -f lavfi -i sine=duration=0.5 -metadata title=Kept ") +
                       c.ffmpegArgs + " " + ShellQuote(path),
                   &status);
        ASSERT_EQ(status, 0);
        // A file from another encoder is not recognized until MarkAsOurs of that format's writer
        // is applied to it.
        EXPECT_FALSE(EncodedByThisProgram(path));
        FindOutputFormat(c.format)->MarkAsOurs(path);
        EXPECT_TRUE(EncodedByThisProgram(path));
        EXPECT_NEAR(DecodedSeconds(path), 0.5, 0.03) << "marking leaves the audio alone";
    }
}
