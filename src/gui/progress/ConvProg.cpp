#include "gui/progress/ConvProg.h"

#include <QCoreApplication>
#include <QDateTime>
#include "gui/DesktopServices.h"
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/Files.h"
#include "base/TimeText.h"
#include "batch/BatchRunner.h"
#include "batch/ProgressMath.h"
#include "engine/ConvJob.h"
#include "engine/EngineObjects.h"
#include "gui/progress/TaskTable.h"
#include "gui/progress/TaskbarProgress.h"
#include "gui/widgets/AppIcon.h"
#include "settings/AppSettings.h"

const char* const CConvProg::kPlacementSection = "{104A7F6F-FFA3-4293-B808-9578D46FEC55}";

namespace {

// A path label: shows the whole text when it fits and elides the middle
// when it does not; text() stays whole.
class PathLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideMiddle, r.width()));
    }
};

// Log lines are numbered across the whole run of the program, from 1.
int& LogLinesAdded()
{
    static int counter = 0;
    return counter;
}

enum TaskbarStateCode { kTbNone, kTbNormal, kTbPaused, kTbError, kTbIndeterminate };

} // namespace

// Hands the batch's reports to the window's thread through the window's
// inbox. The last report of a file waits until the window has shown it, but
// never past a cancel. It may outlive the window, as long as a thread of the
// batch may call it.
class CConvProg::Reporter : public BatchReporter {
public:
    explicit Reporter(InboxSender<ReportCall> window) : m_window(std::move(window)) {}

    // The running flag of the batch it reports for.
    void Watch(const std::atomic<bool>* running) { m_running = running; }

    // The window is going (its inbox is closed): no report waits for it.
    void Detach() { m_detached = true; }
    // Files converted side by side show their ends as they come: a file's
    // last report holding its worker until the window has drawn it would
    // hold every other worker's reports too.
    void WaitForFinalReports(bool wait) { m_waitForFinal = wait; }

    void TaskAnnounced(int number, int count) override
    {
        const QString title = QString::asprintf("Converting %d/%d", number, count);
        Post([title](CConvProg* w) { w->setWindowTitle(title); });
    }

    void FileStarted(const FileStart& file) override
    {
        const QString source = QString::fromStdString(file.source);
        const QString destination = QString::fromStdString(file.destination);
        Post([source, destination](CConvProg* w) {
            w->m_source->setText(source);
            w->m_source->setToolTip(source);
            w->m_destination->setText(destination);
            w->m_destination->setToolTip(destination);
        });
    }

    void Log(const std::string& text, LogStatus status) override
    {
        const QString t = QString::fromStdString(text);
        Post([t, status](CConvProg* w) { w->OnConvLog(t, status); });
    }

    void Progress(const ProgressSnapshot& snapshot) override
    {
        if (!snapshot.final) {
            // No more than one a frame: more would only keep the window's
            // thread busy beside the encoders, for nothing drawn.
            const uint32_t last = m_lastPosted.load();
            if (m_posted.load() && snapshot.now - last < kFrameMs)
                return;
            m_lastPosted = snapshot.now;
            m_posted = true;
        }
        if (!snapshot.final || !m_waitForFinal) {
            Post([snapshot](CConvProg* w) { w->OnConvProgress(snapshot); });
            return;
        }
        auto shown = std::make_shared<std::atomic<bool>>(false);
        if (!Post([snapshot, shown](CConvProg* w) {
                w->OnConvProgress(snapshot);
                shown->store(true);
            }))
            return;
        while (!shown->load() && m_running && m_running->load() && !m_detached)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    void Finished() override
    {
        Post([](CConvProg* w) { w->OnFinished(); });
    }

    void BatchEnded(const BatchCounts& counts) override
    {
        Post([counts](CConvProg* w) { w->OnBatchEnded(counts); });
    }

    void FileFinished(const FileEnd& file) override
    {
        if (file.result == FileResult::Failed)
            Post([](CConvProg* w) { ++w->m_failedFiles; });
    }

    // Every worker's files, as they go; a converting file's percentage only
    // when its whole number changes, so two files at once stay a few
    // hundred events each.
    void TaskChanged(const TaskState& state) override
    {
        {
            std::lock_guard<std::mutex> lock(m_shownMutex);
            if (state.ended) {
                m_shownPercent.erase(state.number);
            } else {
                const auto [it, first] = m_shownPercent.try_emplace(state.number, int(state.percent));
                if (!first && it->second == int(state.percent))
                    return;
                it->second = int(state.percent);
            }
        }
        Post([state](CConvProg* w) { w->OnTaskChanged(state); });
    }

    void BatchStarted() override
    {
        Post([](CConvProg* w) { w->m_logTimer->start(); });
    }

private:
    bool Post(ReportCall call) { return m_window.Post(std::move(call)); }

    InboxSender<ReportCall> m_window;
    std::mutex m_shownMutex;
    std::unordered_map<int, int> m_shownPercent; // by task number, while it converts
    std::atomic<bool> m_detached{false};
    std::atomic<bool> m_waitForFinal{true};
    static constexpr uint32_t kFrameMs = 15;
    std::atomic<uint32_t> m_lastPosted{0};
    std::atomic<bool> m_posted{false};
    const std::atomic<bool>* m_running = nullptr;
};

CConvProg::CConvProg(EngineObjects& engine, const AppSettings& settings, TaskbarProgress* taskbar, QWidget* parent)
    : CResizeDlg(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                             Qt::WindowCloseButtonHint),
      m_settings(settings), m_taskbar(taskbar),
      m_reports(this, [this](ReportCall& call) { call(this); }),
      m_reporter(std::make_shared<Reporter>(m_reports.Sender())),
      m_runner(std::make_unique<BatchRunner>(engine, m_reporter))
{
    m_reporter->Watch(&m_runner->RunningFlag());
    setModal(false);
    setWindowTitle(QString());
    setWindowIcon(AppIcon());
    SetPlacementSection(QString::fromLatin1(kPlacementSection));
    BuildControls();
}

CConvProg::~CConvProg()
{
    // Nothing of the batch may reach the window any more: the placement's
    // message box below runs an event loop.
    m_logTimer->stop();
    m_reports.Close();
    m_reporter->Detach();
    // Stops the batch as Cancel does (within what is left of Cancel's wait);
    // a thread still inside a library call is joined by whoever starts the
    // next batch.
    m_runner->Stop();
    m_runner->WaitForThreads(BatchRunner::kStopWaitMs);
    SetTaskbarState(kTbNone);
    SavePlacementOnClose();
}

ConvJob& CConvProg::Job() { return m_runner->Job(); }

void CConvProg::SetTasks(TaskList list)
{
    m_taskTable->SetSources(list.Sources());
    m_tasks = std::move(list);
}

QColor CConvProg::StatusColour(LogStatus status)
{
    switch (status) {
    case LogStatus::Info:
        return QColor(0, 0, 255);
    case LogStatus::Warning:
        return QColor(153, 0, 0);
    case LogStatus::Error:
        return QColor(255, 0, 0);
    }
    return QColor();
}

QColor CConvProg::OddRowColour() { return QColor(243, 245, 252); }

void CConvProg::BuildControls()
{
    // Dialog units of the window's font, so the layout scales with it.
    const QFontMetrics fm(font());
    const double dux = fm.averageCharWidth() / 4.0;
    const double duy = fm.height() / 8.0;
    auto place = [&](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(int(x * dux), int(y * duy), int(width * dux), int(height * duy));
    };
    resize(int(367 * dux), int(333 * duy));

    struct Group {
        QProgressBar** bar;
        QLabel** values[4];
        const char* name;
        const char* title;
        int top;
    };
    const Group groups[2] = {
        {&m_currentBar,
         {&m_currentDone, &m_currentSpeed, &m_currentElapsed, &m_currentEta},
         "current",
         "Current Progress",
         4},
        {&m_overallBar,
         {&m_overallDone, &m_overallSpeed, &m_overallElapsed, &m_overallEta},
         "overall",
         "Overall Progress",
         56},
    };
    const char* const labels[4] = {"Done:", "Speed:", "Elapsed:", "ETA:"};
    const char* const valueNames[4] = {"Done", "Speed", "Elapsed", "Eta"};
    const char* const initial[4] = {"0.00%", "0.00x", "00:00:00", "00:00:00"};
    const int labelX[4] = {14, 100, 186, 272};
    const int labelW[4] = {26, 30, 36, 22};
    const int valueW[4] = {40, 42, 42, 44};

    for (const Group& g : groups) {
        auto* box = new QGroupBox(QString::fromLatin1(g.title), this);
        box->setObjectName(QString::fromLatin1(g.name) + QStringLiteral("Group"));
        place(box, 7, g.top, 353, 48);
        AddAnchoredControl(box, ANCHOR_STRETCH, ANCHOR_NONE);

        auto* bar = new QProgressBar(this);
        bar->setObjectName(QString::fromLatin1(g.name) + QStringLiteral("Bar"));
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        place(bar, 14, g.top + 14, 339, 10);
        AddAnchoredControl(bar, ANCHOR_STRETCH, ANCHOR_NONE);
        *g.bar = bar;

        for (int i = 0; i < 4; ++i) {
            auto* label = new QLabel(QString::fromLatin1(labels[i]), this);
            place(label, labelX[i], g.top + 30, labelW[i], 10);
            AddAnchoredControl(label, ANCHOR_CENTRE, ANCHOR_NONE);
            auto* value = new QLabel(QString::fromLatin1(initial[i]), this);
            value->setObjectName(QString::fromLatin1(g.name) + QString::fromLatin1(valueNames[i]));
            value->setAlignment(i == 0 ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
            place(value, labelX[i] + labelW[i] + 2, g.top + 30, valueW[i], 10);
            AddAnchoredControl(value, ANCHOR_CENTRE, ANCHOR_NONE);
            *g.values[i] = value;
        }
    }

    const struct {
        const char* label;
        const char* name;
        QLabel** value;
        int top;
    } paths[2] = {{"Source:", "source", &m_source, 110}, {"Destination:", "destination", &m_destination, 123}};
    for (const auto& p : paths) {
        auto* label = new QLabel(QString::fromLatin1(p.label), this);
        place(label, 7, p.top, 54, 10);
        AddAnchoredControl(label, ANCHOR_NONE, ANCHOR_NONE);
        auto* value = new PathLabel(this);
        value->setObjectName(QString::fromLatin1(p.name));
        place(value, 62, p.top, 298, 10);
        AddAnchoredControl(value, ANCHOR_STRETCH, ANCHOR_NONE);
        *p.value = value;
    }

    m_log = new QTreeWidget(this);
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setRootIsDecorated(false);
    m_log->setUniformRowHeights(true);
    m_log->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_log->setColumnCount(4);
    m_log->setHeaderLabels({QString(), QStringLiteral("#"), QStringLiteral("Time"), QStringLiteral("Description")});
    m_log->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    m_log->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    m_log->header()->setSectionsMovable(true);
    m_log->header()->setStretchLastSection(false);
    m_log->setColumnWidth(0, 0);
    m_log->setColumnHidden(0, true);
    m_log->setColumnWidth(1, 55);
    m_log->setColumnWidth(2, 63);
    m_log->setColumnWidth(3, 500);

    // Below the log, every file of the batch.
    m_taskTable = new TaskTableModel(this);
    m_taskView = new QTreeView(this);
    m_taskView->setObjectName(QStringLiteral("files"));
    m_taskView->setRootIsDecorated(false);
    m_taskView->setUniformRowHeights(true);
    m_taskView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_taskView->setModel(m_taskTable);
    m_taskView->header()->setStretchLastSection(false);
    m_taskView->header()->setSectionResizeMode(TaskTableModel::kStatus, QHeaderView::Stretch);
    m_taskView->setColumnWidth(TaskTableModel::kFile, 240);
    m_taskView->setColumnWidth(TaskTableModel::kPercent, 60);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("logAndFiles"));
    split->setChildrenCollapsible(false);
    split->addWidget(m_log);
    split->addWidget(m_taskView);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    place(split, 7, 137, 353, 168);
    AddAnchoredControl(split, ANCHOR_STRETCH, ANCHOR_STRETCH);

    const struct {
        const char* text;
        const char* name;
        QPushButton** button;
        int x;
    } buttons[3] = {{"Clear", "clearButton", &m_clearButton, 172},
                    {"Pause", "pauseButton", &m_pauseButton, 236},
                    {"Cancel", "cancelButton", &m_cancelButton, 300}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setAutoDefault(false);
        button->setDefault(false);
        place(button, b.x, 311, 58, 15);
        AddAnchoredControl(button, ANCHOR_CENTRE, ANCHOR_MOVE);
        *b.button = button;
    }
    connect(m_clearButton, &QPushButton::clicked, this, &CConvProg::OnClearButton);
    connect(m_pauseButton, &QPushButton::clicked, this, &CConvProg::OnPauseButton);
    connect(m_cancelButton, &QPushButton::clicked, this, &CConvProg::OnCancelButton);

    m_logTimer = new QTimer(this);
    m_logTimer->setInterval(1000);
    connect(m_logTimer, &QTimer::timeout, this, &CConvProg::OnLogTimer);
}

void CConvProg::showEvent(QShowEvent* event)
{
    if (!m_started) {
        m_started = true;
        StartBatch();
    }
    CResizeDlg::showEvent(event);
}

void CConvProg::StartBatch()
{
    m_currentBar->setValue(0);
    m_overallBar->setValue(0);

    RestorePlacement();
    SetTaskbarState(kTbNormal);
    // Cancel keeps the partial file, closed and playable, under its name.
    m_tasks.policy.keepPartialOnStop = true;
    unsigned files = std::min<unsigned>(FilesAtOnce(m_settings.Jobs), unsigned(m_tasks.tasks.size()));
    const bool wma = AudioFormatFromCode(m_settings.OutputFormat) == AudioFormat::Wma;
    if (wma && m_wmaProfileFile.empty())
        files = 1;
    m_reporter->WaitForFinalReports(files == 1);
    // One file at a time is the plain batch: nothing read back beside the next file.
    if (files > 1)
        m_runner->SetWorkers(files,
                             [profile = wma ? m_wmaProfileFile : std::string()] { return NewWorkerEngine(profile); });
    m_runner->Start(std::move(m_tasks), 500);
    QMetaObject::invokeMethod(
        this,
        [this] {
            ProgressSnapshot start;
            start.now = start.fileStartTick = start.batchStartTick = TickCount();
            OnConvProgress(start);
        },
        Qt::QueuedConnection);
}

void CConvProg::SetTaskbarState(int state)
{
    if (!m_taskbar)
        return;
    static const TaskbarState kStates[] = {TaskbarState::None, TaskbarState::Normal, TaskbarState::Paused,
                                           TaskbarState::Error, TaskbarState::Indeterminate};
    m_taskbar->SetProgressState(kStates[state]);
}

void CConvProg::AddLogLine(const QString& text, LogStatus status)
{
    const int number = ++LogLinesAdded();
    auto* item = new QTreeWidgetItem;
    item->setData(0, Qt::UserRole, int(status));
    item->setText(1, QString::asprintf("%03d ", number));
    item->setText(2, QString::fromStdString(TimeOfDayText()));
    item->setText(3, text);
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignCenter);
    const bool odd = m_log->topLevelItemCount() % 2 == 1;
    const QColor text_colour = StatusColour(status);
    for (int c = 0; c < 4; ++c) {
        item->setBackground(c, odd ? OddRowColour() : QColor(Qt::white));
        if (text_colour.isValid())
            item->setForeground(c, text_colour);
    }
    m_log->addTopLevelItem(item);
    m_log->scrollToItem(item);
}

void CConvProg::OnConvLog(const QString& text, LogStatus status)
{
    AddLogLine(text, status);
    if (status != LogStatus::Info)
        SetTaskbarState(kTbError);
}

void CConvProg::OnTaskChanged(const TaskState& state)
{
    m_taskTable->Apply(state);
    // A file that starts comes into view, unless the user has scrolled the table away from the files at work.
    if (state.ended || state.percent > 0)
        return;
    const QModelIndex row = m_taskTable->index(state.number - 1, 0);
    const QRect shown = m_taskView->viewport()->rect();
    const QRect before = m_taskView->visualRect(m_taskTable->index(std::max(0, state.number - 2), 0));
    if (before.isEmpty() || before.bottom() <= shown.bottom())
        m_taskView->scrollTo(row);
}

void CConvProg::OnConvProgress(const ProgressSnapshot& snapshot)
{
    if (!m_runner->Running())
        return;
    const ProgressView v = ComputeProgressView(snapshot, ProgressReportsHandled());

    m_currentDone->setText(QString::fromStdString(v.fileDone));
    m_overallDone->setText(QString::fromStdString(v.batchDone));
    m_currentBar->setValue(v.fileBar);
    m_overallBar->setValue(v.batchBar);
    if (!v.times.valid)
        return;
    m_currentElapsed->setText(QString::fromStdString(v.times.fileElapsed));
    if (v.times.fileEta)
        m_currentEta->setText(QString::fromStdString(*v.times.fileEta));
    m_overallElapsed->setText(QString::fromStdString(v.times.batchElapsed));
    if (v.times.batchEta)
        m_overallEta->setText(QString::fromStdString(*v.times.batchEta));
    m_currentSpeed->setText(QString::fromStdString(v.times.fileSpeed));
    m_overallSpeed->setText(QString::fromStdString(v.times.batchSpeed));
    if (m_taskbar)
        m_taskbar->SetProgressValue(v.times.taskbarValue, 100);
}

void CConvProg::OnFinished()
{
    m_runner->Stop();
    for (QLabel* done : {m_currentDone, m_overallDone})
        done->setText(QStringLiteral("100.00%"));
    for (QProgressBar* bar : {m_currentBar, m_overallBar})
        bar->setValue(100);
    for (QLabel* eta : {m_currentEta, m_overallEta})
        eta->setText(QStringLiteral("00:00:00"));
    ShowEnded();
    m_taskTable->EndBatch();
    setWindowTitle(QStringLiteral("Finished Converting"));
    // A batch that kept going past failed files is not "all done".
    AddLogLine(QString::fromStdString(FinishedLine(m_failedFiles)),
               m_failedFiles ? LogStatus::Error : LogStatus::Info);
    if (m_taskbar)
        m_taskbar->SetProgressValue(100, 100);
}

void CConvProg::ShowEnded()
{
    m_ended = true;
    m_pauseButton->setEnabled(m_settings.SameAsSrc == 0);
    m_pauseButton->setText(QStringLiteral("Open Dir"));
    m_cancelButton->setText(QStringLiteral("Finish"));
}

void CConvProg::OnBatchEnded(const BatchCounts& counts)
{
    emit batchEnded(counts);
    // A batch that ran to its end has said so; one the user cancelled is closing.
    if (m_ended || m_userStopped || !counts.stopped || counts.failed == 0)
        return;
    // Stopped by a failed file: nothing runs any more, and the window says so
    // (the batch's last lines have named the file and given the counts).
    m_runner->Stop();
    ShowEnded();
    m_taskTable->EndBatch();
    setWindowTitle(QStringLiteral("Stopped at the first failed file"));
    SetTaskbarState(kTbError);
}

void CConvProg::OnPauseButton()
{
    if (m_runner->Running()) {
        const bool paused = !m_runner->Paused();
        m_runner->SetPaused(paused);
        m_pauseButton->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
        SetTaskbarState(paused ? kTbPaused : kTbNormal);
        return;
    }
    if (m_settings.SameAsSrc == 0)
        OpenUrlOrSay(QUrl::fromLocalFile(QString::fromStdString(m_settings.DesDir)));
}

void CConvProg::OnCancelButton()
{
    if (!m_runner->Running()) {
        QDialog::done(QDialog::Rejected);
        return;
    }
    // The batch waits while the question is open; No leaves it as it was.
    const bool wasPaused = m_runner->Paused();
    m_runner->SetPaused(true);
    const auto answer = QMessageBox::question(this, AppTitle(), QStringLiteral("Do You Want to Cancel?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        m_runner->SetPaused(wasPaused);
        return;
    }
    SetTaskbarState(kTbIndeterminate);
    m_userStopped = true;
    m_runner->Stop();
    m_pauseButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    setWindowTitle(QStringLiteral("Aborting, Please Wait..."));
    // Bounded waits; a thread inside a library call past them is joined by
    // the next batch (the reporter no longer holds anything of the window).
    m_runner->WaitForThreads(BatchRunner::kStopWaitMs);
    QDialog::done(QDialog::Rejected);
}

bool CConvProg::StopForExit()
{
    if (!m_runner->Running())
        return true;
    raise();
    activateWindow();
    OnCancelButton();
    return !m_runner->Running();
}

void CConvProg::OnClearButton() { m_log->clear(); }

void CConvProg::OnLogTimer()
{
    if (m_runner->Running())
        m_log->resizeColumnToContents(3);
    else
        m_logTimer->stop();
}

void CConvProg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        CResizeDlg::keyPressEvent(event);
    }
}

void CConvProg::reject() { OnCancelButton(); }
