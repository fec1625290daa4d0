// Loading runs on their worker thread: what reaches the list, in which
// order, and how a run stops.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "TestSupport.h"
#include "engine/EngineObjects.h"
#include "filelist/FileListModel.h"
#include "filelist/FileLoader.h"

namespace fs = std::filesystem;

namespace {

// Owns a recording platform, a wake counter and a loader whose wake callback adds one to the
// counter, so a test can wait for the loader's first output without taking it.
struct LoaderHarness {
    EngineObjects engine;
    RecordingPlatform platform;
    // Atomic because the test thread reads the count while the loader's callback may be adding to
    // it from the loading thread.
    std::atomic<int> wakes{0};
    // Declared after platform and wakes: members initialise in declaration order, so both exist
    // before the loader is handed them, and the loader is destroyed before them.
    FileLoader loader{platform, [this] { ++wakes; }};

    // Takes output until the run ends; everything it produced, in order.
    LoadOutput RunToEnd(LoadRequest request, const std::function<void(const LoadOutput&)>& each = {})
    {
        // EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a function that
        // returns a value; a refused start still falls through to the taking loop.
        EXPECT_TRUE(loader.Start(std::move(request)));
        LoadOutput all;
        for (;;) {
            // Each Take hands over what has built up since the last one; the loop folds every
            // piece into one output.
            LoadOutput out = loader.Take();
            if (each)
                each(out);
            // Once any piece reports a start, the sum keeps it.
            all.started = all.started || out.started;
            // Counts and seconds are added piece by piece, so pieces of 3 and 1 files sum to the 4
            // the tests compare against.
            all.totals.fileCount += out.totals.fileCount;
            all.totals.totalSeconds += out.totals.totalSeconds;
            for (FileRow& r : out.rows)
                all.rows.push_back(std::move(r));
            // The ending piece stops the loop, and only that piece's failed flag is kept.
            if (out.ended) {
                all.ended = true;
                all.failed = out.failed;
                return all;
            }
            // A short sleep makes this a polling loop rather than a busy spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

std::vector<std::string> Names(const LoadOutput& out)
{
    std::vector<std::string> names;
    for (const FileRow& r : out.rows)
        names.push_back(r.Name());
    return names;
}

// The extensions are written in upper case, yet a.mp3 and loose.MP3 are both taken in the tests
// below, and e.wav is left out because WAV is not listed.
LoadRequest Request(LoadKind kind, std::vector<std::string> paths, bool sub = false)
{
    LoadRequest r;
    r.kind = kind;
    r.paths = std::move(paths);
    r.withSubfolders = sub;
    r.extensions = {"MP3", "WMA"};
    return r;
}

} // namespace

// The expected order puts the folder's MP3s (a, c) ahead of its WMA (b), as in the extension list,
// then the subfolder's d.mp3; seconds are 1 + 1 + 3 + 1 = 6, within 0.2.
TEST(FileLoader, TreeFolderListsItsFilesByTypeThenSubfoldersWithTotals)
{
    TempDir dir;
    fs::create_directories(dir.file("sub"));
    fs::copy_file(Fixture("tiny44k_1s.mp3"), dir.file("a.mp3"));
    fs::copy_file(Fixture("stereo44k_3s.wma"), dir.file("b.wma"));
    fs::copy_file(Fixture("tiny44k_1s.mp3"), dir.file("c.mp3"));
    fs::copy_file(Fixture("tiny44k_1s.mp3"), dir.file("sub/d.mp3"));
    fs::copy_file(Fixture("stereo44k_3s.wav"), dir.file("e.wav"));
    LoaderHarness h;
    std::vector<std::string> captions;
    // The callback sees every piece as it arrives and keeps each non-empty caption in order.
    const LoadOutput all = h.RunToEnd(Request(LoadKind::TreeFolder, {dir.path()}, true), [&](const LoadOutput& o) {
        if (!o.caption.empty())
            captions.push_back(o.caption);
    });
    EXPECT_TRUE(all.started);
    EXPECT_FALSE(all.failed);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"a.mp3", "c.mp3", "b.wma", "d.mp3"}));
    EXPECT_EQ(all.totals.fileCount, 4);
    EXPECT_NEAR(all.totals.totalSeconds, 1 + 1 + 3 + 1, 0.2);
    ASSERT_FALSE(captions.empty());
    // rfind with position 0 is a starts-with check: the last caption begins with "Reading" and two
    // spaces.
    EXPECT_EQ(captions.back().rfind("Reading  ", 0), 0u) << captions.back();
    EXPECT_TRUE(h.platform.Messages().empty());
}

TEST(FileLoader, ATreeFolderThatIsGoneStartsNothing)
{
    TempDir dir;
    LoaderHarness h;
    // A missing folder still yields an ending piece, or RunToEnd would never return, but it never
    // reports a start.
    const LoadOutput all = h.RunToEnd(Request(LoadKind::TreeFolder, {dir.file("gone")}));
    EXPECT_FALSE(all.started);
    EXPECT_TRUE(all.rows.empty());
    // A file is no folder either.
    fs::copy_file(Fixture("tiny44k_1s.mp3"), dir.file("a.mp3"));
    EXPECT_FALSE(h.RunToEnd(Request(LoadKind::TreeFolder, {dir.file("a.mp3")})).started);
}

TEST(FileLoader, DroppedPathsTakeFoldersWithSubfoldersAndAudioFilesOnly)
{
    TempDir dir;
    fs::create_directories(dir.file("album/cd2"));
    fs::copy_file(Fixture("tiny44k_1s.mp3"), dir.file("album/1.mp3"));
    fs::copy_file(Fixture("tiny44k_1s.mp3"), dir.file("album/cd2/2.mp3"));
    fs::copy_file(Fixture("tiny44k_1s.mp3"), dir.file("loose.MP3"));
    fs::copy_file(Fixture("stereo44k_3s.wav"), dir.file("noise.snd"));
    LoaderHarness h;
    // noise.snd is skipped for its type and gone.mp3 because it does not exist; album's cd2 is
    // read although withSubfolders is left false.
    const LoadOutput all = h.RunToEnd(Request(
        LoadKind::DroppedPaths, {dir.file("noise.snd"), dir.file("loose.MP3"), dir.file("album"), dir.file("gone.mp3")}));
    EXPECT_EQ(Names(all), (std::vector<std::string>{"loose.MP3", "1.mp3", "2.mp3"}));

    // Chosen files are taken whatever their type; one of no audio type as an unreadable row.
    const LoadOutput chosen = h.RunToEnd(Request(LoadKind::ChosenFiles, {dir.file("noise.snd"), dir.file("gone.mp3")}));
    ASSERT_EQ(chosen.rows.size(), 1u);
    EXPECT_TRUE(chosen.rows[0].info.unreadable);
    EXPECT_EQ(CellText(chosen.rows[0], kColType), "Unknown");
}

TEST(FileLoader, StopEndsTheRunAtTheNextFileAndANewRunWaitsForTheEnd)
{
    TempDir dir;
    // Hard links give 400 files without copying data; numbering from 1000 keeps every name the
    // same length.
    for (int i = 0; i < 400; ++i)
        fs::create_hard_link(Fixture("tiny44k_1s.mp3"), dir.file("f" + std::to_string(1000 + i) + ".mp3"));
    LoaderHarness h;
    ASSERT_TRUE(h.loader.Start(Request(LoadKind::TreeFolder, {dir.path()})));
    // A second Start while the first run is going is refused.
    EXPECT_FALSE(h.loader.Start(Request(LoadKind::TreeFolder, {dir.path()}))) << "one run at a time";
    // Waits up to 5000 ms for the first wake, so the run is under way before it is stopped.
    ASSERT_TRUE(WaitUntil([&] { return h.wakes.load() > 0; }, 5000));
    h.loader.Stop();
    ASSERT_TRUE(h.loader.WaitForEnd(std::chrono::milliseconds(5000)));
    size_t rows = 0;
    bool ended = false;
    // Drains what the run left until the ending piece; fewer than 400 rows shows the stop cut the
    // run short.
    while (!ended) {
        LoadOutput out = h.loader.Take();
        rows += out.rows.size();
        ended = out.ended;
    }
    EXPECT_LT(rows, 400u);
    EXPECT_FALSE(h.loader.Active());
    // The next run starts afresh.
    const LoadOutput again = h.RunToEnd(Request(LoadKind::ChosenFolder, {dir.path()}));
    EXPECT_EQ(again.rows.size(), 400u);
}

TEST(FileLoader, WakesOnceUntilTheOutputIsTaken)
{
    TempDir dir;
    for (int i = 0; i < 50; ++i)
        fs::create_hard_link(Fixture("tiny44k_1s.mp3"), dir.file("w" + std::to_string(i) + ".mp3"));
    LoaderHarness h;
    ASSERT_TRUE(h.loader.Start(Request(LoadKind::ChosenFolder, {dir.path()})));
    ASSERT_TRUE(h.loader.WaitForEnd(std::chrono::milliseconds(10000)));
    // Nothing taken yet: one wake for the first output, one for the end.
    EXPECT_LE(h.wakes.load(), 2);
    // One Take then holds all 50 rows, the totals and the end.
    LoadOutput out = h.loader.Take();
    EXPECT_TRUE(out.ended);
    EXPECT_EQ(out.rows.size(), 50u);
    EXPECT_EQ(out.totals.fileCount, 50);
}

// Outputs that keep the folder structure need to know which scanned folder
// a row was found below; a file chosen or dropped by itself has none.
TEST(FileLoader, RowsOfAFolderScanKnowTheirScanRoot)
{
    TempDir dir;
    fs::create_directories(dir.file("album/cd1"));
    fs::copy_file(Fixture("tiny44k_1s.mp3"), dir.file("album/a.mp3"));
    fs::copy_file(Fixture("tiny44k_1s.mp3"), dir.file("album/cd1/b.mp3"));
    fs::copy_file(Fixture("tiny44k_1s.mp3"), dir.file("loose.mp3"));
    LoaderHarness h;
    // Both folder kinds, with subfolders, give both rows the same root ending in a separator, the
    // cd1 row included.
    for (const LoadKind kind : {LoadKind::TreeFolder, LoadKind::ChosenFolder}) {
        const LoadOutput out = h.RunToEnd(Request(kind, {dir.file("album")}, true));
        ASSERT_EQ(out.rows.size(), 2u);
        for (const FileRow& r : out.rows)
            EXPECT_EQ(r.info.scanRoot, dir.file("album/")) << r.FilePath();
    }
    const LoadOutput dropped = h.RunToEnd(Request(LoadKind::DroppedPaths, {dir.file("loose.mp3"), dir.file("album")}));
    ASSERT_EQ(Names(dropped), (std::vector<std::string>{"loose.mp3", "a.mp3", "b.mp3"}));
    // The loose dropped file has an empty scan root, while the dropped folder's rows carry it.
    EXPECT_EQ(dropped.rows[0].info.scanRoot, "");
    EXPECT_EQ(dropped.rows[1].info.scanRoot, dir.file("album/"));
    EXPECT_EQ(dropped.rows[2].info.scanRoot, dir.file("album/"));
    const LoadOutput chosen = h.RunToEnd(Request(LoadKind::ChosenFiles, {dir.file("album/cd1/b.mp3")}));
    ASSERT_EQ(chosen.rows.size(), 1u);
    EXPECT_EQ(chosen.rows[0].info.scanRoot, "");
}
