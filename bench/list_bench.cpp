// The file list with 100,000 rows of filled records, offscreen: inserting them
// with the first paint, sorting by Name and by Size, recolouring, removing
// them all, and the memory the rows take.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/Strings.h"
#include "filelist/FileListModel.h"
#include "gui/list/FileList.h"
#include "gui/list/ReportCtrl.h"

namespace {

constexpr int kRows = 100000;

// Builds kRows rows from a number h scattered from each index, so names, sizes and tags vary
// without randomness and every run gets the same rows. For i = 1, h = 2654435761, which gives
// sizeMB 57.61, duration 361, "Artist 30" and track "2/12"; i = 0 gives "Artist 0" and track
// "1/12".
std::vector<FileRow> MakeRows()
{
    std::vector<FileRow> rows(kRows);
    for (int i = 0; i < kRows; ++i) {
        FileRow& r = rows[size_t(i)];
        // Unsigned multiplication wraps modulo 2^32, so large indexes never overflow into
        // undefined behaviour.
        const unsigned h = unsigned(i) * 2654435761u; // scattered names and sizes
        r.info.sizeMB = double(h % 10000) / 100.0;
        r.info.duration = double(h % 600);
        r.info.sampleRate = 44100;
        r.info.channels = 2;
        r.info.bitrate = 128;
        r.info.tags.artist = StrFormat("Artist %u", h % 997);
        r.info.tags.album = StrFormat("Album %u", h % 5003);
        r.info.tags.title = StrFormat("Title number %u", h);
        r.info.tags.track = StrFormat("%u/12", h % 12 + 1);
        r.info.trackNumber = uint8_t(h % 12 + 1);
        r.info.trackTotal = 12;
        r.info.tags.genre = "Rock";
        r.info.tags.date = "1999";
        r.info.type = AudioFormat::Mp3;
        r.path = StrFormat("/home/user/Music/Some Artist %u/Some Album/%08x track %d.mp3", h % 997, h, i);
        r.tagLabel = TagLabel("ID3v2.4  ID3v1");
        r.lastWrite = 1796983200; // 2026/12/12
        r.shownRate = 44100;
    }
    return rows;
}

// Resident memory in kB, read as the number after "VmRSS:" in /proc/self/status; std::stol skips
// the leading spaces and stops before " kB". It returns 0 if the file or the line is missing.
long ResidentKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Nanoseconds to milliseconds, e.g. 2,500,000 ns gives 2.5.
double Ms(QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

void BM_List100k(benchmark::State& state)
{
    for (auto _ : state) {
        const long before = ResidentKb();
        std::vector<FileRow> rows = MakeRows();
        CReportCtrl list;
        CFileList files(&list);
        list.resize(1200, 700);
        list.show();
        // Handles the show and the first layout before the clock starts, so the insert figure
        // leaves them out.
        QApplication::processEvents();

        QElapsedTimer t;
        t.start();
        // The rows are moved in, and the span ends only after a forced repaint and the queued
        // events, so it covers the first paint too.
        files.AppendFileRows(std::move(rows));
        list.repaint();
        QApplication::processEvents();
        state.counters["insert_and_paint_ms"] = Ms(t);
        // The rows' memory: what the list holds once the loader's rows are gone.
        rows.clear();
        rows.shrink_to_fit();
        state.counters["rows_MB"] = double(ResidentKb() - before) / 1024.0;

        // The list starts sorted by Title, so clicking Name changes the sort column and each click
        // is measured from a known state.
        list.SetSortKeys({{kColTitle, 1}});
        t.restart();
        list.OnHeaderClick(kColName);
        QApplication::processEvents();
        state.counters["sort_name_ms"] = Ms(t);
        t.restart();
        list.OnHeaderClick(kColSize);
        QApplication::processEvents();
        state.counters["sort_size_ms"] = Ms(t);
        t.restart();
        list.RecolorRows(true);
        QApplication::processEvents();
        state.counters["recolor_ms"] = Ms(t);
        t.restart();
        files.RemoveAll();
        QApplication::processEvents();
        state.counters["remove_all_ms"] = Ms(t);
    }
}
// One iteration only, since each one builds 100,000 rows and a window; times are wall clock,
// reported in milliseconds.
BENCHMARK(BM_List100k)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform when it is constructed; no
    // display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
