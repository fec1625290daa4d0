#pragma once
// The loading runs that fill the main window's list: one at a time on the
// loader's thread, the next one waiting until the last has ended; the
// loading dialog, the tree disabled meanwhile and the keyboard given back
// after; the rows' icons by extension; the closing steps of each run.

#include <QIcon>
#include <QPointer>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "filelist/FileLoader.h"
#include "gui/Inbox.h"

class CProcessing;
class CTarnDlg;
class GuiPlatform;

class CLoadingRuns {
public:
    struct Run {
        LoadRequest request;
        bool clearFirst = false; // a tree listing that replaces the list
        bool started = false;    // the worker found what it was asked to load
        bool cleared = false;
    };

    CLoadingRuns(CTarnDlg& window, GuiPlatform& platform);
    // A run still going is stopped and waited for a little; one stuck inside
    // a file is left to itself, never freed under it.
    ~CLoadingRuns();
    CLoadingRuns(const CLoadingRuns&) = delete;
    CLoadingRuns& operator=(const CLoadingRuns&) = delete;

    // Starts a run, or, while one is ending, makes it the next.
    void Start(Run run);
    bool Active() const;
    // Cancel and the loading dialog's close box: the run ends at its next file.
    void Cancel();
    // Closing: no next run; the one going is stopped and waited for up to
    // `wait`. False when it is still inside a file after that.
    bool StopForClose(std::chrono::milliseconds wait);

    struct mpg123_handle_struct* Mp3Handle() const { return m_loader->Mp3Handle(); }
    CProcessing* Dialog() const { return m_processing; }

private:
    // The loader has output to take.
    struct LoaderReady {};

    void BeginRun(Run run);
    void BeginLoadingState();
    void EndLoadingState();
    void ClearForListing();
    void OnLoaderOutput();
    void FinishRun(const LoadOutput& out);
    int IconIndexFor(const std::string& path);

    CTarnDlg& m_window;
    GuiPlatform& m_platform;
    Inbox<LoaderReady> m_loaderReady;
    std::unique_ptr<FileLoader> m_loader;
    std::optional<Run> m_run;     // the current run
    std::optional<Run> m_pending; // started while the last run was still ending
    std::map<std::string, int> m_iconIndex; // by upper-case extension
    QList<QIcon> m_icons;
    CProcessing* m_processing;
    // Where the keyboard was when a run began.
    QPointer<QWidget> m_focusBeforeRun;
};
