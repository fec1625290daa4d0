// Files per second read into list rows (record and cells): 1,000 tagged
// one-second MP3 files, made once in a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include "base/Platform.h"
#include "engine/wma/CodecBox.h"
#include "filelist/FileEntryReader.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 1000;

// Made once, the corpus lives in a mkdtemp folder. The destructor removes it and ignores errors,
// so destruction never throws.
struct Corpus {
    fs::path dir;
    std::vector<std::string> paths;

    Corpus()
    {
        // mkdtemp replaces the XXXXXX in place, which the writable data() buffer allows.
        std::string tmpl = (fs::temp_directory_path() / "wavorin-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
        const std::string wav = (dir / "seed.wav").string(), mp3 = (dir / "seed.mp3").string();
        // One second of two mixed sines, encoded at 128 kbps without a ReplayGain tag, is the seed
        // that every file copies.
        const std::string cmd = "sox -q -n -r 44100 -c 2 -b 16 '" + wav + "' synth 1 sine 440 sine 660 vol 0.5 && " +
                                "lame --quiet --noreplaygain -b 128 '" + wav + "' '" + mp3 + "'";
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("sox or lame failed");
        for (int i = 0; i < kFiles; ++i) {
            const fs::path p = dir / ("track " + std::to_string(i) + ".mp3");
            fs::copy_file(mp3, p);
            // Opened without reading audio properties, since only tags are written.
            TagLib::MPEG::File f(p.c_str(), false);
            const TagLib::String n = TagLib::String::number(i);
            TagLib::ID3v2::Tag* v2 = f.ID3v2Tag(true);
            v2->setArtist("Artist " + n);
            // Twelve files share each album: i = 0 to 11 give "Album 0" and i = 12 gives "Album
            // 1". Years run from 1990 to 2019 and tracks from 1 to 12.
            v2->setAlbum("Album " + TagLib::String::number(i / 12));
            v2->setTitle("Title " + n);
            v2->setGenre("Rock");
            v2->setYear(1990 + i % 30);
            v2->setTrack(i % 12 + 1);
            v2->setComment("Comment " + n);
            TagLib::ID3v1::Tag* v1 = f.ID3v1Tag(true);
            v1->setArtist("Artist " + n);
            v1->setTitle("Title " + n);
            // Every fourth file, 250 of the 1000, also carries an APE tag.
            if (i % 4 == 0)
                f.APETag(true)->addValue("ALBUM ARTIST", "Various", true);
            f.save(TagLib::MPEG::File::AllTags, TagLib::File::StripOthers);
            paths.push_back(p.string());
        }
    }
    ~Corpus()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

} // namespace

static void BM_ReadEntries(benchmark::State& state)
{
    // Static, so the files are made on the first call only and outside the timed loop.
    static Corpus corpus;
    ConsolePlatform platform;
    ProbeContext ctx(platform);
    // Summed over all iterations; any unreadable file marks the whole run as an error once the
    // loop has finished.
    size_t unreadable = 0;
    for (auto _ : state) {
        FileTotals totals;
        for (const std::string& path : corpus.paths) {
            FileRow row;
            FillFileEntry(ctx, StatSearchEntry(path), row, totals);
            unreadable += size_t(row.info.unreadable);
            benchmark::DoNotOptimize(row);
        }
    }
    if (unreadable)
        state.SkipWithError("some files were unreadable");
    // The rate counter divides the files read by the elapsed time, e.g. 3 iterations in 0.6 s give
    // 5,000 files per second.
    state.counters["files_per_second"] =
        benchmark::Counter(double(state.iterations()) * kFiles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
