// A batch of 20 MP3 files of 30 s in the main window (offscreen): one file at
// a time against two at once, wall time from Convert to the finished window,
// and the longest time the window's event loop was kept from running.
// Usage: window_batch_bench [FILES]

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/EngineObjects.h"
#include "gui/GuiPlatform.h"
#include "gui/list/ReportCtrl.h"
#include "gui/main/Commands.h"
#include "gui/main/TarnDlg.h"
#include "gui/main/TarnHooks.h"
#include "settings/AppSettings.h"

namespace fs = std::filesystem;

namespace {

class FolderHooks : public CTarnHooks {
public:
    QString folder;
    QString ChooseFolder(QWidget*, const QString&) override { return folder; }
};

// seconds stays 0 if the finished dialog is never seen; widestStall is the longest gap between 5
// ms beats.
struct Run {
    double seconds = 0;
    qint64 widestStall = 0;
};

// Lists the folder, converts it with `jobs` files at once into `out`.
Run Convert(QApplication& app, SettingsStore& store, EngineObjects& engine, const QString& folder, int jobs,
            const fs::path& out)
{
    // Jobs and the destination are set in the shared store before the window is made; DesDir ends
    // in a slash.
    store.settings.Jobs = int16_t(jobs);
    store.settings.DesDir = out.string() + "/";
    FolderHooks hooks;
    hooks.folder = folder;
    GuiPlatform platform;
    CTarnDlg window(engine, store, platform, &hooks);
    window.Initialize();
    window.show();
    // The start's own listing first, then the folder added.
    QTimer wait;
    wait.setInterval(20);
    bool asked = false;
    // Polled every 20 ms and acted on only while the window is Idle. The first Idle sends Add
    // Folder once, and a later Idle with rows ends this loop.
    QObject::connect(&wait, &QTimer::timeout, [&] {
        if (window.WindowState() != CTarnDlg::State::Idle)
            return;
        if (!asked) {
            asked = true;
            window.Command(ID_ADD_FOLDER);
        } else if (window.List()->RowCount() > 0) {
            std::fprintf(stderr, "listed %d files\n", window.List()->RowCount());
            app.exit(0);
        }
    });
    wait.start();
    // app.exit makes exec return, so the same application's loop can run again for the conversion.
    app.exec();
    wait.stop();

    Run run;
    QElapsedTimer pulse, clock;
    qint64 last = 0;
    QTimer beat;
    beat.setInterval(5);
    QWidget* progress = nullptr;
    // The window hands over its progress dialog when conversion starts, and the beat watches that
    // dialog's title.
    QObject::connect(&window, &CTarnDlg::conversionStarting, [&](QWidget* w) { progress = w; });
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = pulse.elapsed();
        run.widestStall = std::max(run.widestStall, now - last);
        last = now;
        // The finish is seen on the first beat after the title changes, so the time can run one
        // beat late, or longer if the loop is stalled. Clearing progress makes this branch run
        // once.
        if (progress && progress->windowTitle() == QStringLiteral("Finished Converting")) {
            run.seconds = clock.nsecsElapsed() / 1e9;
            static_cast<QDialog*>(progress)->done(QDialog::Accepted);
            progress = nullptr;
            // Queued so the loop returns after this timeout handler has finished.
            QTimer::singleShot(0, &app, [&app] { app.exit(0); });
        }
    });
    QTimer::singleShot(0, &window, [&] {
        pulse.start();
        clock.start();
        beat.start();
        window.Command(ID_CONVERT);
        // conversionStarting is expected while Command runs; if it has not come, the window state
        // is printed.
        if (!progress)
            std::fprintf(stderr, "Convert did not start (window state %d)\n", int(window.WindowState()));
    });
    app.exec();
    window.OnClose();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int count = argc > 1 ? std::atoi(argv[1]) : 20;
    const fs::path root = fs::temp_directory_path() / ("wavorin-batch-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "music");
    std::printf("Generating %d stereo 44.1 kHz MP3s of 30 s...\n", count);
    // Each file has its own tone of 200 + 20·i Hz: i = 1 gives 220 Hz and i = 20 gives 600 Hz.
    // src.wav is overwritten each time, and the names run from track101 upward.
    for (int i = 1; i <= count; ++i) {
        const std::string wav = (root / "src.wav").string();
        const std::string mp3 = (root / "music" / ("track" + std::to_string(100 + i) + ".mp3")).string();
        const std::string cmd = "sox -q -n -r 44100 -c 2 -b 16 " + wav + " synth 30 pinknoise sine " +
                                std::to_string(200 + i * 20) + " vol 0.5 && lame --quiet -b 192 " + wav + " " + mp3;
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "sox and lame are needed\n");
            return 2;
        }
    }
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((root / "config").string()));
    QApplication app(argc, argv);
    GuiPlatform platform;
    SettingsStore store(platform, (root / "config" / "Wavorin").string());
    store.StartUp();
    // Kept alive for the whole of main, across both conversions.
    AudioLibraries libraries;
    EngineObjects engine;
    const QString folder = QString::fromStdString((root / "music").string());

    // Both runs share the store and the engine but write to separate folders, so the second run
    // never meets the first run's outputs.
    const Run one = Convert(app, store, engine, folder, 1, root / "out1");
    const Run two = Convert(app, store, engine, folder, 2, root / "out2");
    std::printf("files:                        %d\n", count);
    std::printf("one file at a time:           %.3f s (longest event-loop stall %lld ms)\n", one.seconds,
                static_cast<long long>(one.widestStall));
    std::printf("two files at once:            %.3f s (longest event-loop stall %lld ms)\n", two.seconds,
                static_cast<long long>(two.widestStall));
    // Prints 0.0 when the first run never finished; otherwise, e.g., 40 s and 24 s give 0.60,
    // inside the target.
    std::printf("two at once / one at a time:  %.2f (target <= 0.62; stalls target <= 50 ms)\n",
                one.seconds > 0 ? two.seconds / one.seconds : 0.0);
    fs::remove_all(root);
    return 0;
}
