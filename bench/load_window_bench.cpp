// Loading a folder of 10,000 MP3 files into the main window (offscreen),
// against `wavorin-cli --list` on the same folder, and the longest time the
// window's event loop was kept from running meanwhile.
// Usage: load_window_bench [FILES]

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/EngineObjects.h"
#include "gui/GuiPlatform.h"
#include "gui/list/ReportCtrl.h"
#include "gui/main/TarnDlg.h"
#include "gui/main/TarnHooks.h"
#include "settings/AppSettings.h"

namespace fs = std::filesystem;

namespace {

// Answers the folder prompt with the prepared folder, so Add Folder runs without a dialog.
class FolderHooks : public CTarnHooks {
public:
    QString folder;
    QString ChooseFolder(QWidget*, const QString&) override { return folder; }
};

double Seconds(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const fs::path root = fs::temp_directory_path() / ("wavorin-load-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "music");
    fs::create_directories(root / "config");
    const std::string one = (root / "one.mp3").string();
    // One 2 s, 440 Hz stereo tone is encoded at 128 kbps with title and artist tags. Without sox
    // or lame the run ends with status 2.
    if (std::system(("sox -q -n -r 44100 -c 2 -b 16 " + (root / "one.wav").string() + " synth 2 sine 440 && lame --quiet -b 128 --tt Title --ta Artist " +
                     (root / "one.wav").string() + " " + one)
                        .c_str()) != 0) {
        std::fprintf(stderr, "sox and lame are needed\n");
        return 2;
    }
    // Hard links give count names to one file's data on disk. The offset 100000 keeps each number
    // six digits long for counts up to 900,000, so the names sort the same as text and as numbers.
    for (int i = 0; i < count; ++i)
        fs::create_hard_link(one, root / "music" / ("track " + std::to_string(100000 + i) + ".mp3"));
    const std::string folder = (root / "music").string();

    // The console listing is timed before the QApplication exists, with its output thrown away; a
    // failure is reported, but its time is still printed.
    const double cli = Seconds([&] {
        const std::string cmd = std::string(WAVORIN_CLI) + " --list '" + folder + "' > /dev/null";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "wavorin-cli --list failed\n");
    });

    // Set before the QApplication and the settings are made, so configuration goes to the scratch
    // folder and is removed with it.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((root / "config").string()));
    QApplication app(argc, argv);
    GuiPlatform platform;
    SettingsStore store(platform, (root / "config" / "Wavorin").string());
    store.StartUp();
    InitAudioLibraries();
    EngineObjects engine;
    FolderHooks hooks;
    hooks.folder = QString::fromStdString(folder);
    CTarnDlg window(engine, store, platform, &hooks);
    window.Initialize();
    window.show();

    // The event loop's pulse: a 5 ms timer; the widest gap between beats.
    QElapsedTimer pulse;
    qint64 last = 0, widest = 0;
    QTimer beat;
    beat.setInterval(5);
    // Each beat records the gap since the previous one, and a blocked loop makes a beat late. For
    // example, beats at 10, 15 and 140 ms give a widest gap of 125 ms. last starts at 0, so the
    // first gap runs from pulse.start.
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = pulse.elapsed();
        widest = std::max(widest, now - last);
        last = now;
    });

    QElapsedTimer clock;
    // The quit is queued through a zero-delay timer, so exec returns on a later pass of the loop
    // and not inside the code that emitted the signal.
    QObject::connect(&window, &CTarnDlg::loadingFinished, &app, [&] { QTimer::singleShot(0, &app, &QApplication::quit); });
    // The timers and the clock start from inside the running loop, so setup before exec counts in
    // neither figure.
    QTimer::singleShot(0, &window, [&] {
        pulse.start();
        beat.start();
        clock.start();
        window.Command(32862); // Add Folder excluding Subfolders
    });
    app.exec();
    // Until the rows are on screen.
    window.List()->repaint();
    const double gui = clock.nsecsElapsed() / 1e9;
    beat.stop();

    std::printf("files:                       %d\n", count);
    std::printf("wavorin-cli --list:          %.3f s\n", cli);
    // Window time over console time, e.g. 1.8 s against 1.5 s gives 1.20.
    std::printf("main window (to last paint): %.3f s (%.2f x the console, target <= 1.20)\n", gui, gui / cli);
    std::printf("rows in the list:            %d\n", window.List()->RowCount());
    std::printf("longest event-loop stall:    %lld ms (target <= 100)\n", static_cast<long long>(widest));
    window.OnClose();
    fs::remove_all(root);
    return 0;
}
