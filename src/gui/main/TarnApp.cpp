/*
 * Runs the program from start to exit. It claims the per-user instance, and a later copy returns 0
 * at once. It then starts the settings and opens the audio libraries, and builds the engine
 * objects and main window in an inner scope so they go before the libraries. Trouble with mpg123
 * only warns, but a profile the codec rejects ends with 1 before the window shows. After the event
 * loop, OnClose saves state, and a loader stuck in a file ends the process without running
 * destructors.
 */
#include "gui/main/TarnApp.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <mpg123.h>
#include <unistd.h>

#include "base/Files.h"
#include "base/Strings.h"
#include "batch/BatchRunner.h"
#include "engine/EngineObjects.h"
#include "engine/mp3/Mp3Formats.h"
#include "engine/wma/CodecBox.h"
#include "engine/wma/WmaFormats.h"
#include "gui/GuiPlatform.h"
#include "gui/main/SingleInstance.h"
#include "gui/main/TarnDlg.h"
#include "gui/widgets/AppIcon.h"
#include "settings/AppSettings.h"

namespace {

void ErrorBox(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.exec();
}

const QString kComponentError =
    QStringLiteral("Error on CreateInstance ActiveX CodecBox2!\nRun \"Mendkit.exe\" to fix it.");

} // namespace

int RunTarnApp(const TarnAppOptions& options)
{
    CSingleInstance instance(options.instanceName);
    if (!instance.Claim())
        return 0;

    GuiPlatform platform;
    SettingsStore store(platform, options.dataDir.empty() ? DataDirPath() : options.dataDir);
    store.StartUp();

    const AudioLibraries libraries;
    const int initError = libraries.Mpg123Status();
    int exitCode = 0;
    {
        // Declared before the window, so the window is destroyed first.
        EngineObjects engine;
        CTarnDlg window(engine, store, platform, options.hooks);

        if (initError != MPG123_OK || !window.ListMp3Handle() || !Mp3Handle(engine.formats)) {
            // The message comes from the library's start-up status, else out-of-memory for a
            // missing list handle, else the list handle's own last error.
            const char* why = initError != MPG123_OK ? mpg123_plain_strerror(initError)
                              : !window.ListMp3Handle() ? mpg123_plain_strerror(MPG123_OUT_OF_MEM)
                                                        : mpg123_strerror(window.ListMp3Handle());
            ErrorBox(QStringLiteral("Fatal Error"), QString::fromStdString(StrFormat("Trouble with mpg123: %s", why)));
        }

        const std::string profile = options.profileFile.empty() ? FindProgramFile("Wavorin.prx") : options.profileFile;
        if (!profile.empty() && PathExists(profile)) {
            try {
                // A throwaway writer checks the profile before the window is given its path.
                WmaWriter(engine.formats).LoadProfileFile(profile);
                window.SetWmaProfileFile(profile);
            } catch (const CodecBoxError&) {
                ErrorBox(QStringLiteral("Error !"), kComponentError);
                return 1;
            }
        } else {
            const std::string shown = profile.empty() ? ProgramFolder() + "/Wavorin.prx" : profile;
            ErrorBox(AppTitle(), QString::fromStdString(StrFormat("Warning: WMA profile file %s not found!", shown.c_str())));
        }

        window.Initialize();
        QObject::connect(&instance, &CSingleInstance::raiseRequested, &window, &CTarnDlg::BringToFront);
        window.show();
        // Queued with zero delay, so the callback runs once the event loop has started and the
        // window is up.
        if (options.onShown)
            QTimer::singleShot(0, &window, [&] { options.onShown(window); });
        exitCode = QApplication::exec();
        // When the close event has already run OnClose, this returns at once; it covers the loop
        // ending some other way.
        window.OnClose();
        // _exit skips destructors and atexit handlers, which is why stdio is flushed first.
        if (window.LoaderStuck()) {
            // A loading run is stuck inside a file (a dead mount): end without
            // releasing what it may still be using.
            std::fflush(nullptr);
            ::_exit(exitCode);
        }
    }
    // Before the libraries go.
    WaitForLingeringBatch();
    return exitCode;
}
