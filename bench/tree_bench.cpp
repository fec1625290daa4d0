// The folder tree on the offscreen platform: expanding a folder of 10,000
// subfolders (read from disk, sorted, shown) and SetSelectedPath twelve
// levels deep from a collapsed home folder. Prints both figures at the end.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>

#include "gui/tree/FileTreeCtrl.h"
#include "settings/AppSettings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSubfolders = 10000;
constexpr int kDepth = 12;

// A home folder holding "big" (10,000 subfolders) and a chain l01/.../l12
// with a few siblings on every level.
struct Fixture {
    // The QTemporaryDir removes the whole tree when the fixture is destroyed at program exit.
    QTemporaryDir dir;
    QString home;
    QString deepPath;

    Fixture()
    {
        home = dir.path() + "/home";
        const std::string big = home.toStdString() + "/big";
        for (int i = 0; i < kSubfolders; ++i)
            fs::create_directories(big + "/Folder " + std::to_string(i));
        std::string level = home.toStdString();
        for (int d = 1; d <= kDepth; ++d) {
            // Each level gets three siblings in mixed case, so the chain folder is sorted among
            // others.
            for (const char* sibling : {"aa", "Mm", "zz"})
                fs::create_directories(level + "/" + sibling);
            // The names are zero-padded: d = 3 adds "/l03" and d = 11 adds "/l11".
            level += (d < 10 ? "/l0" : "/l") + std::to_string(d);
            fs::create_directories(level);
        }
        deepPath = QString::fromStdString(level);
        // HOME is set when the fixture is first built. Both benchmarks call TheFixture before
        // ShownTree, so every tree is made after it.
        qputenv("HOME", home.toLocal8Bit());
    }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

// Per-iteration averages in ms, printed by main after the runs; each stays 0 for a benchmark that
// is filtered out.
double g_expandMs = 0, g_selectMs = 0;

// Events are processed after Populate, so the tree's first layout and paint fall outside any
// timing.
std::unique_ptr<CFileTreeCtrl> ShownTree()
{
    auto tree = std::make_unique<CFileTreeCtrl>();
    tree->resize(400, 700);
    tree->show();
    tree->Populate(AppSettings{});
    QCoreApplication::processEvents();
    return tree;
}

void BM_ExpandTenThousandSubfolders(benchmark::State& state)
{
    Fixture& f = TheFixture();
    auto tree = ShownTree();
    tree->SetSelectedPath(f.home + "/big");
    // SetSelectedPath leaves the big folder as the current item, which each iteration then
    // collapses and expands.
    QTreeWidgetItem* big = tree->currentItem();
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        big->setExpanded(false); // drops the children: the next expansion reads the disk
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        big->setExpanded(true);
        QCoreApplication::processEvents(); // laid out and painted
        // This clock gives the figure main prints; it covers the expansion and the events that lay
        // it out and paint it.
        totalMs += double(clock.nsecsElapsed()) / 1e6;
        // The count is checked on every iteration, so one short expansion marks the run as an
        // error.
        if (big->childCount() != kSubfolders)
            state.SkipWithError("not every subfolder was shown");
    }
    // Mean over the iterations, e.g. 900 ms over 3 gives 300 ms.
    g_expandMs = totalMs / double(state.iterations());
}
BENCHMARK(BM_ExpandTenThousandSubfolders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetSelectedPathTwelveLevels(benchmark::State& state)
{
    Fixture& f = TheFixture();
    auto tree = ShownTree();
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tree->SetSelectedPath(f.home);
        tree->ProfileNode()->setExpanded(false); // everything below home is read again
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        tree->SetSelectedPath(f.deepPath);
        QCoreApplication::processEvents();
        totalMs += double(clock.nsecsElapsed()) / 1e6;
        if (tree->GetSelectedPath() != f.deepPath)
            state.SkipWithError("the deep folder was not selected");
    }
    g_selectMs = totalMs / double(state.iterations());
}
BENCHMARK(BM_SetSelectedPathTwelveLevels)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is set only when no platform is already chosen, so a run can still ask for a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The temporary config folder lives until main returns, and XDG_CONFIG_HOME points at it
    // before the QApplication exists.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Expanding a folder of %d subfolders: %.1f ms (target under 300 ms)\n", kSubfolders, g_expandMs);
    std::printf("SetSelectedPath %d levels deep: %.1f ms (target under 50 ms)\n", kDepth, g_selectMs);
    return 0;
}
