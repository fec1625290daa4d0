/*
 * A modal window that runs one conversion batch on a background thread and shows its progress,
 * paths and a numbered log. The Session holding the ConvJob and its Reporter is shared through a
 * shared_ptr, so the batch threads can keep using it after the window is gone. The Reporter turns
 * each report from those threads into a queued call on the window's thread, while the window and
 * the threads both read the job's m_running and m_paused flags. showEvent starts the batch once,
 * so SetTasks must be called before the window is shown. A cancel or close clears m_running and
 * waits a bounded time per thread; threads still alive after that are queued in g_lingerJoins, and
 * the next batch thread joins them first through WaitForLingeringBatch.
 */
#include "batch/ConvProg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/BatchDriver.h"
#include "batch/ProgressMath.h"
#include "batch/TaskbarProgress.h"
#include "engine/ConvJob.h"
#include "engine/EngineObjects.h"
#include "engine/EngineTypes.h"
#include "settings/AppSettings.h"
#include "widgets/AppIcon.h"
#include "widgets/ProfileStore.h"

// The constructor passes this to SetPlacementSection, and RestorePlacement in StartBatch reads the
// saved window placement from that section.
const char* const CConvProg::kPlacementSection = "{104A7F6F-FFA3-4293-B808-9578D46FEC55}";

namespace {

// A path label: shows the whole text when it fits and elides the middle
// when it does not; text() stays whole.
class PathLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Paints the text itself instead of using QLabel's painting, eliding against the current
    // contentsRect width on every paint. text() therefore keeps the full path, and the tooltip set
    // by the Reporter can repeat it.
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
    // A function-local static shared by every window and never reset, so the Clear button and a
    // new window both continue the numbering.
    static int counter = 0;
    return counter;
}

QString TimeOfDay() { return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")); }

// These values index kStates in SetTaskbarState, so their order must match that table.
enum TaskbarStateCode { kTbNone, kTbNormal, kTbPaused, kTbError, kTbIndeterminate };

} // namespace

// What the window shares with the batch's threads. It outlives the window
// when a thread is still inside a library call as the window closes.
struct CConvProg::Session {
    ConvJob job;
    // Owned here rather than by the window, so job.reporter stays a valid pointer for threads that
    // outlive the window.
    std::unique_ptr<Reporter> reporter;

    // A slot whose stage never started yields a null pointer; AllEnded and JoinAll skip those.
    std::vector<StageThreadPtr> Threads() const
    {
        return {job.m_resamplerThread.Get(), job.m_encoderThread.Get(), job.m_batchThread.Get()};
    }
    bool AllEnded() const
    {
        for (const StageThreadPtr& t : Threads())
            if (t && !t->Finished())
                return false;
        return true;
    }
    void JoinAll() const
    {
        for (const StageThreadPtr& t : Threads())
            if (t)
                t->Join();
    }
};

namespace {
// Joins of batches whose threads outlived their window.
std::mutex g_lingerMutex;
std::vector<std::function<void()>> g_lingerJoins;
} // namespace

// Swaps the list out under the lock and runs the joins without holding it, so a window being
// destroyed meanwhile can still add an entry; that entry is left for the next call.
void WaitForLingeringBatch()
{
    std::vector<std::function<void()>> joins;
    {
        std::lock_guard<std::mutex> lock(g_lingerMutex);
        joins.swap(g_lingerJoins);
    }
    for (auto& join : joins)
        join();
}

// Hands the batch's reports to the window's thread. The last report of a
// file waits until the window has shown it, but never past a cancel.
class CConvProg::Reporter : public ConvReporter {
public:
    Reporter(CConvProg* window, const ConvJob& job) : m_window(window), m_job(job) {}

    // Once this returns, Post refuses every further report, and m_detached ends any final-progress
    // wait in ConvProgress.
    void Detach()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_window = nullptr;
        m_detached = true;
    }

    // The text is copied into a QString now because the queued call runs later on the window's
    // thread.
    void ConvLog(const std::string& text, int status) override
    {
        const QString t = QString::fromStdString(text);
        Post([t, status](CConvProg* w) { w->OnConvLog(t, status); });
    }

    // Non-final reports are fire-and-forget. A final report blocks the batch thread until the
    // window has run it, so a file's last numbers are shown before the next file resets them.
    void ConvProgress(float file, float total, bool final) override
    {
        if (!final) {
            Post([file, total](CConvProg* w) { w->OnConvProgress(file, total, false); });
            return;
        }
        // Held through a shared_ptr because the queued lambda may run after this function has
        // returned, when the wait below ends early on a cancel or Detach.
        auto shown = std::make_shared<std::atomic<bool>>(false);
        // No window means nothing will ever set shown, so waiting would only burn time until
        // m_running clears.
        if (!Post([file, total, shown](CConvProg* w) {
                w->OnConvProgress(file, total, true);
                shown->store(true);
            }))
            return;
        // Polls every 2 ms; it ends when the window has shown the report, when the batch is
        // stopped, or when the reporter is detached.
        while (!shown->load() && m_job.m_running && !m_detached)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    void ConvFinished() override
    {
        Post([](CConvProg* w) { w->OnFinished(); });
    }
    void SetTitleText(const std::string& text) override
    {
        const QString t = QString::fromStdString(text);
        Post([t](CConvProg* w) { w->setWindowTitle(t); });
    }
    void SetSourceText(const std::string& text) override
    {
        const QString t = QString::fromStdString(text);
        Post([t](CConvProg* w) {
            w->m_source->setText(t);
            w->m_source->setToolTip(t);
        });
    }
    void SetDestinationText(const std::string& text) override
    {
        const QString t = QString::fromStdString(text);
        Post([t](CConvProg* w) {
            w->m_destination->setText(t);
            w->m_destination->setToolTip(t);
        });
    }
    // Starts the one-second column-resize timer on the window's thread, since a QTimer must be
    // started from its own thread.
    void BatchStarted() override
    {
        Post([](CConvProg* w) { w->m_logTimer->start(); });
    }

private:
    // Queued to the window; dropped when the window is gone.
    template <class F> bool Post(F f)
    {
        // The lock is held across invokeMethod, so Detach cannot clear m_window halfway through a
        // post. The window is also the context object of the queued call, so Qt drops calls still
        // pending when it is destroyed.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_window)
            return false;
        CConvProg* w = m_window;
        QMetaObject::invokeMethod(w, [w, f = std::move(f)] { f(w); }, Qt::QueuedConnection);
        return true;
    }

    std::mutex m_mutex;
    // Cleared only by Detach; Post reads it only under m_mutex.
    CConvProg* m_window;
    // Read without the mutex by ConvProgress's wait loop, which is why it is atomic.
    std::atomic<bool> m_detached{false};
    // Points into the same Session that owns this reporter, so it stays valid for as long as the
    // reporter does.
    const ConvJob& m_job;
};

CConvProg::CConvProg(EngineObjects& engine, const AppSettings& settings, TaskbarProgress* taskbar, QWidget* parent)
    : CResizeDlg(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                             Qt::WindowCloseButtonHint),
      m_engine(engine), m_settings(settings), m_taskbar(taskbar), m_session(std::make_shared<Session>())
{
    // The reporter is created before job.reporter is set, so the batch thread, started later in
    // StartBatch, always finds a reporter.
    m_session->reporter = std::make_unique<Reporter>(this, m_session->job);
    m_session->job.reporter = m_session->reporter.get();
    setModal(true);
    setWindowTitle(QString());
    setWindowIcon(AppIcon());
    SetPlacementSection(QString::fromLatin1(kPlacementSection));
    BuildControls();
}

// Order matters: the flag stops every loop, Detach stops new posts and releases a blocked final
// report, and only then is there any point in waiting. Each slot gets its own 1000 ms, so this can
// take up to three seconds.
CConvProg::~CConvProg()
{
    ConvJob& job = m_session->job;
    job.m_running = false;
    m_session->reporter->Detach();
    // Every loop of the batch ends within moments of the flag; give them the
    // same time Cancel does before leaving them to the next batch.
    for (ThreadSlot* slot : {&job.m_resamplerThread, &job.m_encoderThread, &job.m_batchThread})
        slot->WaitFor(1000);
    // The lambda keeps a copy of the shared_ptr, so the Session, with its job and reporter, lives
    // until the next batch thread or WaitForLingeringBatch has joined these threads.
    if (!m_session->AllEnded()) {
        // Never kill a thread: whoever starts the next batch waits for these.
        std::shared_ptr<Session> session = m_session;
        std::lock_guard<std::mutex> lock(g_lingerMutex);
        g_lingerJoins.push_back([session] { session->JoinAll(); });
    }
    SetTaskbarState(kTbNone);
}

ConvJob& CConvProg::Job() { return m_session->job; }

// Only replaces the tasks and the total; StartBatch resets every other counter. Call it before the
// window is shown.
void CConvProg::SetTasks(TaskList list)
{
    m_session->job.m_tasks = std::move(list.tasks);
    m_session->job.m_batchSamplesTotal = list.batchSamplesTotal;
}

// Status 0 maps to blue, 1 to dark red and 2 to red. Any other status gives an invalid QColor,
// which AddLogLine takes to mean the default text colour.
QColor CConvProg::StatusColour(int status)
{
    switch (status) {
    case 0:
        return QColor(0, 0, 255);
    case 1:
        return QColor(153, 0, 0);
    case 2:
        return QColor(255, 0, 0);
    default:
        return QColor();
    }
}

QColor CConvProg::OddRowColour() { return QColor(243, 245, 252); }

// Positions use dialog units: x is a quarter of the average character width and y an eighth of the
// font height. For example, width 7 and height 16 give 1.75 and 2, so the window starts at 642 by
// 546 pixels.
void CConvProg::BuildControls()
{
    // Dialog units of the window's font, so the layout scales with it.
    const QFontMetrics fm(font());
    const double dux = fm.averageCharWidth() / 4.0;
    const double duy = fm.height() / 8.0;
    auto place = [&](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(int(x * dux), int(y * duy), int(width * dux), int(height * duy));
    };
    resize(int(367 * dux), int(273 * duy));

    // bar and values point at the window's member pointers, so the loop below both creates the
    // widgets and stores them in those members.
    struct Group {
        QProgressBar** bar;
        QLabel** values[4];
        const char* name;
        const char* title;
        int top;
    };
    const Group groups[2] = {
        {&m_currentBar, {&m_currentDone, &m_currentSpeed, &m_currentElapsed, &m_currentEta}, "current", "Current Progress", 4},
        {&m_overallBar, {&m_overallDone, &m_overallSpeed, &m_overallElapsed, &m_overallEta}, "overall", "Overall Progress", 56},
    };
    const char* const labels[4] = {"Done:", "Speed:", "Elapsed:", "ETA:"};
    const char* const valueNames[4] = {"Done", "Speed", "Elapsed", "Eta"};
    const char* const initial[4] = {"0.00%", "0.00x", "00:00:00", "00:00:00"};
    // Each value label sits 2 units right of its caption; for example Speed's value starts at 100
    // + 30 + 2 = 132.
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
            // Only the Done percentage is right-aligned.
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
        // PathLabel keeps the full path in text() while eliding it on screen.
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
    // Column 0 is hidden; it holds only the status in Qt::UserRole.
    m_log->setColumnWidth(0, 0);
    m_log->setColumnHidden(0, true);
    m_log->setColumnWidth(1, 55);
    m_log->setColumnWidth(2, 63);
    m_log->setColumnWidth(3, 500);
    place(m_log, 7, 137, 353, 108);
    AddAnchoredControl(m_log, ANCHOR_STRETCH, ANCHOR_STRETCH);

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
        // No button reacts to Enter as a default button; keyPressEvent also swallows Return and
        // Enter.
        button->setAutoDefault(false);
        button->setDefault(false);
        place(button, b.x, 251, 58, 15);
        AddAnchoredControl(button, ANCHOR_CENTRE, ANCHOR_MOVE);
        *b.button = button;
    }
    connect(m_clearButton, &QPushButton::clicked, this, &CConvProg::OnClearButton);
    connect(m_pauseButton, &QPushButton::clicked, this, &CConvProg::OnPauseButton);
    connect(m_cancelButton, &QPushButton::clicked, this, &CConvProg::OnCancelButton);

    // Started through BatchStarted; OnLogTimer stops it once the batch is no longer running.
    m_logTimer = new QTimer(this);
    m_logTimer->setInterval(1000);
    connect(m_logTimer, &QTimer::timeout, this, &CConvProg::OnLogTimer);
}

void CConvProg::showEvent(QShowEvent* event)
{
    // showEvent can run again after a hide; m_started ensures only one batch is started.
    if (!m_started) {
        m_started = true;
        StartBatch();
    }
    CResizeDlg::showEvent(event);
}

void CConvProg::StartBatch()
{
    ConvJob& job = m_session->job;
    job.m_paused = false;
    // Kept false while the counters are reset, and set true just before the thread starts.
    job.m_running = false;
    job.m_fileSeconds = 0.0f;
    job.m_batchSeconds = 0.0f;
    job.m_taskIndex = 0;
    job.m_fileSamplesDone = 0;
    job.m_batchSamplesDone = 0;
    m_currentBar->setValue(0);
    m_overallBar->setValue(0);

    RestorePlacement();
    SetTaskbarState(kTbNormal);
    // Queued, so it runs after m_running is set below; otherwise OnConvProgress would return at
    // once and leave the fields unpainted.
    QMetaObject::invokeMethod(this, [this] { OnConvProgress(0.0f, 0.0f, false); }, Qt::QueuedConnection);

    job.m_running = true;
    Session* session = m_session.get();
    EngineObjects* engine = &m_engine;
    // Captures a raw Session pointer. That is sound because the destructor hands a shared_ptr to
    // g_lingerJoins whenever a thread is still running.
    job.m_batchThread.Start([session, engine] {
        // Runs on the new thread, so the window is never blocked by an earlier batch still inside
        // a library call.
        WaitForLingeringBatch();
        RunBatch(session->job, *engine, 500);
    });
}

void CConvProg::SetTaskbarState(int state)
{
    if (!m_taskbar)
        return;
    static const TaskbarState kStates[] = {TaskbarState::None, TaskbarState::Normal, TaskbarState::Paused,
                                           TaskbarState::Error, TaskbarState::Indeterminate};
    // state must be one of the TaskbarStateCode values, since it indexes kStates directly.
    m_taskbar->SetProgressState(kStates[state]);
}

void CConvProg::AddLogLine(const QString& text, int status)
{
    // Formatted below with at least three digits: 7 becomes "007 ", while 1234 stays "1234 ".
    const int number = ++LogLinesAdded();
    auto* item = new QTreeWidgetItem;
    item->setData(0, Qt::UserRole, status);
    item->setText(1, QString::asprintf("%03d ", number));
    item->setText(2, TimeOfDay());
    item->setText(3, text);
    item->setTextAlignment(1, Qt::AlignCenter);
    item->setTextAlignment(2, Qt::AlignCenter);
    // Striping goes by the rows currently present, so it restarts after Clear even though the
    // numbering does not. The second row, added when the count is 1, gets the tint.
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

void CConvProg::OnConvLog(const QString& text, int status)
{
    AddLogLine(text, status);
    // Any status above 0 turns the taskbar to the error state; a later pause, resume or cancel can
    // change it again.
    if (status > 0)
        SetTaskbarState(kTbError);
}

void CConvProg::OnConvProgress(float filePercent, float totalPercent, bool final)
{
    const ConvJob& job = m_session->job;
    // Reports still queued after a cancel or OnFinished are ignored, so they cannot overwrite the
    // final 100% display.
    if (!job.m_running)
        return;
    const ProgressView v =
        ComputeProgressView(ProgressInputsOf(job, filePercent, totalPercent), ProgressReportsHandled(), final);

    m_currentDone->setText(QString::fromStdString(v.fileDone));
    m_overallDone->setText(QString::fromStdString(v.batchDone));
    m_currentBar->setValue(v.fileBar);
    m_overallBar->setValue(v.batchBar);
    // Without valid times, only the percentages and bars change; elapsed, ETA and speed keep their
    // last text.
    if (!v.times.valid)
        return;
    m_currentElapsed->setText(QString::fromStdString(v.times.fileElapsed));
    // A missing ETA leaves the previous ETA text on screen.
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
    // From here on the Pause button acts as Open Dir, and Cancel closes the window without asking.
    m_session->job.m_running = false;
    for (QLabel* done : {m_currentDone, m_overallDone})
        done->setText(QStringLiteral("100.00%"));
    for (QProgressBar* bar : {m_currentBar, m_overallBar})
        bar->setValue(100);
    for (QLabel* eta : {m_currentEta, m_overallEta})
        eta->setText(QStringLiteral("00:00:00"));
    // Opening the output folder only makes sense when the output goes to DesDir, that is, when
    // SameAsSrc is 0.
    m_pauseButton->setEnabled(m_settings.SameAsSrc == 0);
    m_pauseButton->setText(QStringLiteral("Open Dir"));
    m_cancelButton->setText(QStringLiteral("Finish"));
    setWindowTitle(QStringLiteral("Finished Converting"));
    AddLogLine(QStringLiteral("Finished converting, all done ^_^"), 0);
    if (m_taskbar)
        m_taskbar->SetProgressValue(100, 100);
}

// The same button pauses or resumes while the batch runs, and opens DesDir afterwards.
void CConvProg::OnPauseButton()
{
    ConvJob& job = m_session->job;
    if (job.m_running) {
        const bool paused = !job.m_paused;
        job.m_paused = paused;
        m_pauseButton->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
        SetTaskbarState(paused ? kTbPaused : kTbNormal);
        return;
    }
    if (m_settings.SameAsSrc == 0)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(m_settings.DesDir)));
}

void CConvProg::OnCancelButton()
{
    ConvJob& job = m_session->job;
    if (!job.m_running) {
        QDialog::done(QDialog::Rejected);
        return;
    }
    // The batch waits while the question is open; No leaves it as it was.
    const bool wasPaused = job.m_paused;
    // The batch is paused while the question is open, and a No answer restores the earlier pause
    // state.
    job.m_paused = true;
    const auto answer = QMessageBox::question(this, AppTitle(), QStringLiteral("Do You Want to Cancel?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        job.m_paused = wasPaused;
        return;
    }
    SetTaskbarState(kTbIndeterminate);
    // Both buttons are disabled first, so nothing can be clicked again during the waits below.
    job.m_running = false;
    m_pauseButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    setWindowTitle(QStringLiteral("Aborting, Please Wait..."));
    // Bounded waits; a thread inside a library call past them is joined by
    // the next batch (the reporter no longer holds anything of the window).
    for (ThreadSlot* slot : {&job.m_resamplerThread, &job.m_encoderThread, &job.m_batchThread})
        slot->WaitFor(1000);
    QDialog::done(QDialog::Rejected);
}

void CConvProg::OnClearButton() { m_log->clear(); }

// Widens the Description column to its contents once a second while the batch runs, and stops the
// timer once it has ended.
void CConvProg::OnLogTimer()
{
    if (m_session->job.m_running)
        m_log->resizeColumnToContents(3);
    else
        m_logTimer->stop();
}

void CConvProg::keyPressEvent(QKeyEvent* event)
{
    // Escape, Return and Enter are accepted and dropped, so no key closes the window or presses a
    // button.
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

// Closing the window goes through OnCancelButton, so a running batch asks for confirmation first,
// and a finished one simply closes.
void CConvProg::reject() { OnCancelButton(); }
