#pragma once
// The main window: menus, toolbar and status bar around the folder tree and
// the file list, the loading runs that fill the list, Convert, the options
// and the program's own commands.

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <map>
#include <memory>
#include <QPointer>
#include <string>
#include <vector>

#include <chrono>

#include "gui/main/LoadingRuns.h"
#include "gui/widgets/ResizeDlg.h"

class TaskTableModel;
class CConvProg;
class DesktopNotice;
struct BatchCounts;
class CFileList;
class CFileTreeCtrl;
class CProcessing;
class CReportCtrl;
class CSSplitter;
class CTarnHooks;
class GuiPlatform;
class QAction;
class QLabel;
class QMenu;
class QSizeGrip;
class QTimer;
class QToolBar;
class QToolButton;
class SettingsStore;
class TaskbarProgress;
struct EngineObjects;

class CTarnDlg : public QMainWindow {
    Q_OBJECT
public:
    static const char* const kPlacementSection;
    static constexpr int kSplitterId = 103;
    static constexpr int kStatusHeight = 25;
    static const char* const kLoadingCaption;
    // How long closing waits for a loading run to end.
    static constexpr std::chrono::milliseconds kCloseWait{3000};

    // `hooks` may be null (the desktop's pickers and handlers).
    CTarnDlg(EngineObjects& engine, SettingsStore& store, GuiPlatform& platform, CTarnHooks* hooks = nullptr,
             QWidget* parent = nullptr);
    ~CTarnDlg() override;

    // The list's mpg123 handle (null when mpg123 failed).
    struct mpg123_handle_struct* ListMp3Handle() const;

    // Builds what the window shows from the stored state: list columns and
    // sort keys, the tree's visibility and first folder, the placement
    // (maximized when none is saved), the encoder summary.
    void Initialize();
    // The WMA profile file the engine loaded: each file converted side by
    // side loads it into its own encoder.
    void SetWmaProfileFile(std::string path) { m_wmaProfileFile = std::move(path); }

    // Runs a command by id.
    void Command(int id);

    // The loading runs.
    void ListTreeFolder();
    void AddChosenFiles();
    void AddChosenFolder(bool withSubfolders);
    // Dropped paths, already without the files the list holds.
    void AddDroppedPaths(const QStringList& paths);
    // Files dropped on the list (the drop target's part): leaves out files
    // the list already holds, then hands the rest to AddDroppedPaths.
    void OnFilesDropped(const QList<QUrl>& urls);
    bool LoadingActive() const;

    // What the window is doing: new work (Convert, a drop) starts only when
    // it is idle. Loading: a loading run is going or ending, the list is
    // rewriting its rows, or the tree is expanding a branch.
    enum class State { Idle, Loading, Converting, Closing };
    State WindowState() const;

    // Which rows Convert takes.
    enum class ConvertRows { All, Selected, Failed };
    void BuildConversionTasks(ConvertRows which);
    // The progress window of a batch is open (it may have ended).
    bool Converting() const { return !m_progress.isNull(); }
    // Whether a row of the list failed in its last conversion.
    bool HasFailedRows() const;
    // Each row of a batch that ended shows how (the Status column, shown
    // the first time).
    void ShowStatuses(const TaskTableModel& tasks);
    void OnProgressClosed(CConvProg* progress);
    // A batch that ended while the program was not in front is told to the
    // desktop; a click on the notice brings the window back.
    void NoticeIfAway(const BatchCounts& counts);
    // The window (and a dialog it has open) in front, out of the taskbar if
    // it was minimised.
    void BringToFront();
    // Where batch ends are told; tests hand one on a bus of their own.
    void SetDesktopNotice(std::unique_ptr<DesktopNotice> notice);
    void UpdateEncoderSummary();
    void SetOutputFormat(int code);
    void ShowLeftTree(bool show);
    bool IsTreeShown() const;
    // The close steps; run once.
    void OnClose();
    bool Closing() const { return m_state == State::Closing; }
    // Closing could not wait out a loading run stuck inside a file.
    bool LoaderStuck() const { return m_loaderStuck; }

    // The extension words folder scans look for, in scan order.
    const std::vector<std::string>& ScanExtensions() const { return m_scanExtensions; }
    void SetScanExtensions(std::vector<std::string> extensions) { m_scanExtensions = std::move(extensions); }
    // Loading or closing, by the window's own state.
    bool Busy() const { return m_state == State::Loading || m_state == State::Closing; }

    // Parts, for the application and for tests.
    CReportCtrl* List() const { return m_list; }
    CFileList* Files() const { return m_files; }
    CFileTreeCtrl* Tree() const { return m_tree; }
    CSSplitter* Splitter() const { return m_splitter; }
    CProcessing* Processing() const { return m_runs->Dialog(); }
    QToolBar* ToolBar() const { return m_toolbar; }
    QToolButton* ToolButton(int index) const;
    int FormatButtonImage() const { return m_formatImage; }
    QLabel* Pane(int index) const { return m_panes[size_t(index)]; }
    QAction* MenuAction(int id) const;
    QMenu* ListPopup() const { return m_listPopup; }
    QMenu* TreePopup() const { return m_treePopup; }
    QMenu* FormatPopup() const { return m_formatPopup; }
    QMenu* TopMenu(const QString& title) const;
    SettingsStore& Store() const { return m_store; }

    // The open-file dialog's filter list.
    static QStringList OpenFileFilters();
    // Help.html next to the program (or where it is installed).
    static QString HelpFilePath();

signals:
    // A loading run has ended and its closing steps are done.
    void loadingFinished();
    // A batch window is about to run modally.
    void conversionStarting(QWidget* progressWindow);
    // The options dialog is about to run modally.
    void optionsOpening(QDialog* dialog);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The command table's handlers, and the loading runs, which fill the list.
    friend struct CommandHandlers;
    friend class CLoadingRuns;
    using Run = CLoadingRuns::Run;

    void BuildMenus();
    QMenu* BuildMenu(QMenu* menu, const std::vector<int>& items);
    QAction* NewAction(int id, QObject* owner);
    void BuildToolBar();
    void BuildStatusBar();
    void BuildCentre();
    void UpdateMenuChecks();
    void LayoutPanes();
    void SetPane(int pane, const QString& text, const QString& tip);
    void ShowFormatPopup();
    void ShowListPopup(const QPoint& pos);
    void ShowTreePopup(const QPoint& globalPos);
    void OnSortFinished(int column, bool ascending);
    void SetSortImages();
    void OnTreeSelectionChanged();
    void ExpandFolder();
    // Loading ends (a closing or converting window stays so).
    void LeaveLoadingState();
    void OpenHelp();
    void ShowAbout();
    void OnOptions();


    EngineObjects& m_engine;
    bool m_statusShown = false; // the Status column came with the first batch
    std::string m_wmaProfileFile;
    SettingsStore& m_store;
    GuiPlatform& m_platform;
    std::unique_ptr<CTarnHooks> m_ownHooks;
    CTarnHooks* m_hooks;
    std::unique_ptr<TaskbarProgress> m_taskbar;
    std::unique_ptr<DesktopNotice> m_notice;
    QPointer<CConvProg> m_progress; // the batch's window while it is open
    std::vector<std::string> m_scanExtensions;

    CReportCtrl* m_list = nullptr;
    CFileList* m_files = nullptr;
    CFileTreeCtrl* m_tree = nullptr;
    CSSplitter* m_splitter = nullptr;
    QToolBar* m_toolbar = nullptr;
    std::vector<QToolButton*> m_buttons;
    std::map<int, QAction*> m_actions; // menu bar and popups, by id
    QMenu* m_listPopup = nullptr;
    QMenu* m_treePopup = nullptr;
    QMenu* m_formatPopup = nullptr;
    std::array<QLabel*, 3> m_panes{};
    QTimer* m_layoutTimer = nullptr;
    CWindowPlacement m_placement;
    int m_formatImage = 3;
    // What the window itself is doing; WindowState() adds what its runs and
    // its list are still doing.
    State m_state = State::Idle;
    bool m_loaderStuck = false;
    std::unique_ptr<CLoadingRuns> m_runs; // made last, gone first
};
