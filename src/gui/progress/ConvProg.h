#pragma once
// The progress window: runs one batch on its own threads and shows the
// current file's and the whole batch's progress, with a numbered, coloured log
// and a table of every file. It is not modal: the main window stays usable.

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "base/Types.h"
#include "batch/TaskBuilder.h"
#include "engine/BatchReporter.h"
#include "gui/Inbox.h"
#include "gui/widgets/ResizeDlg.h"
#include "settings/AppSettings.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeView;
class QTreeWidget;
class TaskTableModel;
struct ConvJob;
struct EngineObjects;
class BatchRunner;
class TaskbarProgress;

class CConvProg : public CResizeDlg {
    Q_OBJECT
public:
    // The placement section of the window in the profile store.
    static const char* const kPlacementSection;

    // `taskbar` may be null (no launcher progress).
    CConvProg(EngineObjects& engine, const AppSettings& settings, TaskbarProgress* taskbar, QWidget* parent = nullptr);
    ~CConvProg() override;

    // The tasks and their sample total; set before the window is shown.
    void SetTasks(TaskList list);
    // Files converted side by side need the WMA profiles for their own
    // encoders; without a file a WMA batch converts one file at a time.
    void SetWmaProfileFile(std::string path) { m_wmaProfileFile = std::move(path); }
    ConvJob& Job();
    // Every file of the batch and where it stands (how it ended, once ended).
    const TaskTableModel& Tasks() const { return *m_taskTable; }

    // Handlers of the batch's reports, on the window's thread.
    void OnConvProgress(const ProgressSnapshot& snapshot);
    void OnConvLog(const QString& text, LogStatus status);
    // A file of the batch started, moved on or ended: its row in the table.
    void OnTaskChanged(const TaskState& state);
    void OnFinished();
    // The batch's last report, however it ended.
    void OnBatchEnded(const BatchCounts& counts);

    // The main window is closing: a running batch is stopped if the user
    // says so (the Cancel question). False when it goes on.
    bool StopForExit();

    // Appends a numbered log row; the numbering runs on across batches.
    void AddLogLine(const QString& text, LogStatus status);

    // Log colours by status, and the background of odd rows.
    static QColor StatusColour(LogStatus status);
    static QColor OddRowColour();

signals:
    // The batch has ended, however it ended (a stop by the user too).
    void batchEnded(const BatchCounts& counts);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The close box: the same as the Cancel button.
    void reject() override;

private:
    class Reporter;
    // What a report does to the window, run on the window's thread.
    using ReportCall = std::function<void(CConvProg*)>;

    void BuildControls();
    void StartBatch();
    void OnPauseButton();
    void OnCancelButton();
    void OnClearButton();
    void OnLogTimer();
    void SetTaskbarState(int state);
    // Nothing runs any more: the middle button opens the output folder, Finish closes.
    void ShowEnded();

    const AppSettings m_settings; // as the batch started: the main window's may change meanwhile
    TaskbarProgress* m_taskbar;
    Inbox<ReportCall> m_reports;
    std::shared_ptr<Reporter> m_reporter;
    std::unique_ptr<BatchRunner> m_runner;
    TaskList m_tasks; // until the batch starts
    bool m_started = false;
    std::string m_wmaProfileFile;
    int m_failedFiles = 0; // files a batch that kept going has seen fail
    bool m_ended = false;       // finished, or stopped by a failed file
    bool m_userStopped = false; // Cancel answered Yes
    bool m_pausedBeforeAsking = false;

    QProgressBar* m_currentBar = nullptr;
    QProgressBar* m_overallBar = nullptr;
    QLabel* m_currentDone = nullptr;
    QLabel* m_currentSpeed = nullptr;
    QLabel* m_currentElapsed = nullptr;
    QLabel* m_currentEta = nullptr;
    QLabel* m_overallDone = nullptr;
    QLabel* m_overallSpeed = nullptr;
    QLabel* m_overallElapsed = nullptr;
    QLabel* m_overallEta = nullptr;
    QLabel* m_source = nullptr;
    QLabel* m_destination = nullptr;
    QTreeWidget* m_log = nullptr;
    TaskTableModel* m_taskTable = nullptr;
    QTreeView* m_taskView = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QTimer* m_logTimer = nullptr;
};
