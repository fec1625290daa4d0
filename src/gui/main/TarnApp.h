#pragma once
// The desktop program from start to exit: one copy per user, the settings,
// the audio libraries and the WMA profiles set up before the main window and
// released after it.

#include <QString>
#include <functional>
#include <string>

class CTarnHooks;
class CTarnDlg;

struct TarnAppOptions {
    QString instanceName = QStringLiteral("wavorin");
    // Empty: the usual data folder.
    std::string dataDir;
    // Empty: Wavorin.prx where the program keeps its files.
    std::string profileFile;
    // Null: the desktop's pickers and handlers.
    CTarnHooks* hooks = nullptr;
    // Called with the window once it is shown (tests drive it from here).
    std::function<void(CTarnDlg&)> onShown;
};

// Runs the program; its exit status. A second copy raises the first and returns 0.
int RunTarnApp(const TarnAppOptions& options = {});
