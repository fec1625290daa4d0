// The progress window running real batches on the offscreen platform.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <filesystem>
#include <thread>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "base/TimeText.h"
#include "engine/ConvJob.h"
#include "engine/EngineObjects.h"
#include "gui/progress/ConvProg.h"
#include "gui/progress/TaskbarProgress.h"
#include "gui/widgets/ProfileStore.h"
#include "settings/AppSettings.h"

namespace fs = std::filesystem;

namespace {

FileRow Mp3Row(const std::string& path, double seconds)
{
    return AudioRow(path, AudioFormat::Mp3, 44100, path.find("mono") != std::string::npos ? 1 : 2, seconds);
}

// A progress window over a batch of fixture files, as Convert opens it.
struct Harness {
    TempDir dir;
    AppSettings settings;
    EngineObjects engine;
    TaskbarProgress taskbar{QDBusConnection(QStringLiteral("no-bus"))};
    std::unique_ptr<CConvProg> window;

    // One file at a time unless a test says otherwise: the order of lines and files is then fixed.
    Harness()
    {
        settings.DesDir = dir.file("out") + "/";
        settings.Jobs = 1;
    }

    CConvProg& Open(std::vector<FileRow> rows)
    {
        FileTotals totals;
        window = std::make_unique<CConvProg>(engine, settings, &taskbar);
        window->SetTasks(BuildConversionTasks(rows, totals, settings, false));
        window->show();
        return *window;
    }
    template <class T>
    T* Find(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QString Text(const char* name) const { return Find<QLabel>(name)->text(); }
    QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
    QTreeWidget* Log() const { return Find<QTreeWidget>("log"); }
    QStringList LogTexts() const
    {
        QStringList out;
        for (int i = 0; i < Log()->topLevelItemCount(); ++i)
            out << Log()->topLevelItem(i)->text(3);
        return out;
    }
    // The table of every file: "name | status | done" per row.
    QStringList Table() const
    {
        const QAbstractItemModel* files = Find<QTreeView>("files")->model();
        QStringList rows;
        for (int r = 0; r < files->rowCount(); ++r)
            rows << files->index(r, 0).data().toString() + " | " + files->index(r, 1).data().toString() + " | " +
                        files->index(r, 2).data().toString();
        return rows;
    }
    QColor TableColour(int row) const
    {
        return Find<QTreeView>("files")->model()->index(row, 1).data(Qt::ForegroundRole).value<QColor>();
    }
    bool WaitForTitle(const QString& title, int ms = 60000) const
    {
        return WaitFor([&] { return window->windowTitle() == title; }, ms);
    }
    // The file being written lives under a hidden name until it is complete.
    bool WaitForWriting(long long bytes) const
    {
        return WaitFor([&] { return TempOutputBytes(dir.file("out")) >= bytes; }, 30000);
    }
};

// Answers the next message box with the given button. A box that never
// comes (the batch ended first) leaves nothing behind: the watch gives up
// after ten seconds, and the application owns it until then.
void AnswerNextBox(QMessageBox::StandardButton answer, QString* seenText = nullptr)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QTimer::singleShot(10000, timer, [timer] { timer->deleteLater(); });
    QObject::connect(timer, &QTimer::timeout, [timer, answer, seenText] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            timer->stop();
            timer->deleteLater();
            if (seenText)
                *seenText = box->text();
            box->button(answer)->click();
            return;
        }
    });
    timer->start();
}

// With keep-going and skipping, the window runs one file at a time through a
// skipped and a failed file to the end, and the log names both.
TEST(ProgressWindow, KeepsGoingPastAFailedFileAndSkipsAnUpToDateOne)
{
    Harness h;
    h.settings.StopOnFailure = 0;
    h.settings.WhenOutputExists = 1;
    fs::create_directories(h.dir.file("out"));
    // Complete (its headers give the source's length) and newer than its source.
    fs::copy_file(Fixture("stereo44k_3s.mp3"), h.dir.file("out/stereo44k_3s.mp3"));
    fs::last_write_time(h.dir.file("out/stereo44k_3s.mp3"), fs::file_time_type::clock::now() + std::chrono::hours(1));
    const auto wma = ReadFileBytes(Fixture("stereo44k_3s.wma"));
    WriteFileBytes(h.dir.file("cut.wma"), std::string(wma.begin(), wma.begin() + long(wma.size() / 2)));
    h.Open({Mp3Row(Fixture("stereo44k_3s.mp3"), 3), AudioRow(h.dir.file("cut.wma"), AudioFormat::Wma, 44100, 2, 3),
            Mp3Row(Fixture("mono44k_3s.mp3"), 3)});
    ASSERT_TRUE(h.WaitForTitle(QStringLiteral("Finished Converting")));

    const QStringList texts = h.LogTexts();
    EXPECT_EQ(texts.count(QStringLiteral("Start a new converting task.")), 2) << "the skipped file never starts";
    EXPECT_TRUE(texts.contains(QStringLiteral("Summary: 1 converted, 1 failed, 1 skipped.")));
    EXPECT_TRUE(texts.contains(QString::fromStdString("Failed: " + h.dir.file("cut.wma"))));
    EXPECT_TRUE(texts.contains(QString::fromStdString("Skipped: " + Fixture("stereo44k_3s.mp3"))));
    // The table: each file's end, the failed one in red with its reason.
    const QStringList table = h.Table();
    ASSERT_EQ(table.size(), 3);
    EXPECT_EQ(table[0], QStringLiteral("stereo44k_3s.mp3 | Skipped | "));
    EXPECT_TRUE(table[1].startsWith(QStringLiteral("cut.wma | Failed: "))) << table[1].toStdString();
    EXPECT_GT(table[1].size(), QStringLiteral("cut.wma | Failed: x | ").size()) << "the reason is given";
    EXPECT_EQ(h.TableColour(1), QColor(255, 0, 0));
    EXPECT_EQ(table[2], QStringLiteral("mono44k_3s.mp3 | Converted | 100 %"));
    EXPECT_EQ(h.taskbar.State(), TaskbarState::Error) << "the launcher shows that files failed";
    // The end's last report is the batch's own: no file clock running since the machine started.
    EXPECT_TRUE(h.Text("currentElapsed").startsWith(QStringLiteral("00:00:"))) << h.Text("currentElapsed").toStdString();
    // Not "all done": a file failed, and the last line says so in red.
    EXPECT_EQ(texts.last(), QStringLiteral("Finished converting, 1 file(s) failed."));
    QTreeWidget* log = h.Log();
    EXPECT_EQ(log->topLevelItem(log->topLevelItemCount() - 1)->foreground(3).color(), QColor(255, 0, 0));
    EXPECT_NEAR(ProbeAudio(h.dir.file("out/mono44k_3s.mp3")).duration, 3.0, 0.05);
    EXPECT_FALSE(FileExists(h.dir.file("out/cut.mp3")));
    EXPECT_FALSE(FileExists(h.dir.file("out/stereo44k_3s (2).mp3")));
}

// Stopping at the first failed file, in the middle of three: the window ends
// stopped and names it; the file before it is complete (read back with
// ffprobe), the failed one and the one never started leave nothing behind.
TEST(ProgressWindow, AFailedFileInTheMiddleStopsTheBatchAndTheWindowEnds)
{
    Harness h;
    const auto mp3 = ReadFileBytes(Fixture("stereo44k_3s.mp3"));
    // Its first frames, then nothing mpg123 can decode.
    WriteFileBytes(h.dir.file("damaged.mp3"), std::string(mp3.begin(), mp3.begin() + 4000) + std::string(200000, '\0'));
    h.Open({Mp3Row(Fixture("stereo44k_3s.mp3"), 3), Mp3Row(h.dir.file("damaged.mp3"), 3),
            Mp3Row(Fixture("mono44k_3s.mp3"), 3)});
    ASSERT_TRUE(h.WaitForTitle(QStringLiteral("Stopped at the first failed file")));

    const QStringList texts = h.LogTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Stopped at the first failed file: damaged.mp3.")));
    // The counts and the files that did not convert come last.
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts[texts.size() - 3], QStringLiteral("Summary: 1 converted, 1 failed, 0 skipped, 1 not started."));
    EXPECT_EQ(texts[texts.size() - 2], QString::fromStdString("Failed: " + h.dir.file("damaged.mp3")));
    EXPECT_EQ(texts.last(), QString::fromStdString("Not started: " + Fixture("mono44k_3s.mp3")));
    const QStringList table = h.Table();
    ASSERT_EQ(table.size(), 3);
    EXPECT_EQ(table[0], QStringLiteral("stereo44k_3s.mp3 | Converted | 100 %"));
    EXPECT_TRUE(table[1].startsWith(QStringLiteral("damaged.mp3 | Failed: "))) << table[1].toStdString();
    EXPECT_EQ(table[2], QStringLiteral("mono44k_3s.mp3 | Not started | "));
    EXPECT_EQ(texts.count(QStringLiteral("Start a new converting task.")), 2) << "the third file never starts";
    EXPECT_EQ(h.Button("cancelButton")->text(), QStringLiteral("Finish"));
    EXPECT_NEAR(ProbeAudio(h.dir.file("out/stereo44k_3s.mp3"), true).duration, 3.0, 0.05);
    EXPECT_FALSE(FileExists(h.dir.file("out/damaged.mp3")));
    EXPECT_FALSE(FileExists(h.dir.file("out/mono44k_3s.mp3")));
    EXPECT_EQ(TempOutputBytes(h.dir.file("out")), 0) << "no unfinished output is left";

    BoxCatcher boxes;
    h.Button("cancelButton")->click();
    EXPECT_FALSE(h.window->isVisible());
    EXPECT_TRUE(boxes.Boxes().isEmpty());
}

// Two files at once: the table shows both converting side by side, the
// Current Progress group follows the first of them, and both outputs are
// complete (read back with ffprobe).
TEST(ProgressWindow, TwoLongFilesConvertSideBySide)
{
    Harness h;
    h.settings.Jobs = 2;
    for (const char* name : {"one.mp3", "two.mp3"})
        fs::copy_file(Fixture("stereo44k_120s.mp3"), h.dir.file(name));
    h.Open({Mp3Row(h.dir.file("one.mp3"), 120), Mp3Row(h.dir.file("two.mp3"), 120)});
    bool sideBySide = false;
    QString shown;
    ASSERT_TRUE(WaitFor(
        [&] {
            const QStringList t = h.Table();
            // The table is told at once; the Current Progress group follows
            // the ordered report stream, which may be a moment behind.
            if (t.size() == 2 && t[0].contains(QStringLiteral("| Converting |")) &&
                t[1].contains(QStringLiteral("| Converting |")) && !h.Text("source").isEmpty()) {
                sideBySide = true;
                shown = h.Text("source");
            }
            return sideBySide || h.window->windowTitle() == QStringLiteral("Finished Converting");
        },
        60000));
    EXPECT_TRUE(sideBySide) << "both files were never converting at once";
    EXPECT_EQ(shown, QString::fromStdString(h.dir.file("one.mp3"))) << "the oldest file is the current one";
    ASSERT_TRUE(h.WaitForTitle(QStringLiteral("Finished Converting")));
    EXPECT_EQ(h.Table(), (QStringList{"one.mp3 | Converted | 100 %", "two.mp3 | Converted | 100 %"}));
    for (const char* name : {"one.mp3", "two.mp3"})
        EXPECT_NEAR(ProbeAudio(h.dir.file(std::string("out/") + name), true).duration, 120.0, 0.1) << name;
}

TEST(ProgressWindow, TwoFilesRunToTheEnd)
{
    Harness h;
    h.Open({Mp3Row(Fixture("stereo44k_3s.mp3"), 3), Mp3Row(Fixture("mono44k_3s.mp3"), 3)});
    ASSERT_TRUE(h.WaitForTitle(QStringLiteral("Finished Converting")));

    const QStringList texts = h.LogTexts();
    ASSERT_GE(texts.size(), 15);
    EXPECT_EQ(texts.count(QStringLiteral("Start a new converting task.")), 2);
    EXPECT_EQ(texts.count(QStringLiteral("Converting status: OK.")), 2);
    EXPECT_TRUE(texts[texts.size() - 3].startsWith(QStringLiteral("Total time elapsed ")));
    EXPECT_EQ(texts[texts.size() - 2], QStringLiteral("Summary: 2 converted, 0 failed, 0 skipped."));
    EXPECT_EQ(texts.last(), QStringLiteral("Finished converting, all done ^_^"));

    QTreeWidget* log = h.Log();
    for (int i = 0; i < log->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = log->topLevelItem(i);
        EXPECT_EQ(item->text(1), QString::asprintf("%03d ", i + 1)) << "row " << i;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(item->text(2)).hasMatch());
        EXPECT_EQ(item->foreground(3).color(), QColor(0, 0, 255)) << "information lines are blue";
        EXPECT_EQ(item->background(3).color(), i % 2 ? QColor(243, 245, 252) : QColor(Qt::white)) << "row " << i;
    }

    for (const char* name : {"currentDone", "overallDone"})
        EXPECT_EQ(h.Text(name), QStringLiteral("100.00%")) << name;
    for (const char* name : {"currentEta", "overallEta"})
        EXPECT_EQ(h.Text(name), QStringLiteral("00:00:00")) << name;
    // Even files shorter than ten reports end with their speed shown.
    for (const char* name : {"currentSpeed", "overallSpeed"}) {
        const QString speed = h.Text(name);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^ +\\d+\\.\\d\\dx$")).match(speed).hasMatch())
            << name << " " << speed.toStdString();
        EXPECT_NE(speed.trimmed(), QStringLiteral("0.00x")) << name;
    }
    EXPECT_EQ(h.Find<QProgressBar>("currentBar")->value(), 100);
    EXPECT_EQ(h.Find<QProgressBar>("overallBar")->value(), 100);
    EXPECT_EQ(h.Button("pauseButton")->text(), QStringLiteral("Open Dir"));
    EXPECT_TRUE(h.Button("pauseButton")->isEnabled());
    EXPECT_EQ(h.Button("cancelButton")->text(), QStringLiteral("Finish"));
    EXPECT_EQ(h.Text("source"), QString::fromStdString(Fixture("mono44k_3s.mp3")));
    EXPECT_EQ(h.Text("destination"), QString::fromStdString(h.dir.file("out/mono44k_3s.mp3")));
    EXPECT_DOUBLE_EQ(h.taskbar.LastProperties().value(QStringLiteral("progress")).toDouble(), 1.0);

    EXPECT_EQ(ProbeAudio(h.dir.file("out/stereo44k_3s.mp3")).codec, "mp3");
    EXPECT_EQ(ProbeAudio(h.dir.file("out/mono44k_3s.mp3")).channels, 1);

    // Finish closes the window at once.
    h.Button("cancelButton")->click();
    EXPECT_FALSE(h.window->isVisible());
}

TEST(ProgressWindow, OutputsNextToSourcesDisableOpenDir)
{
    Harness h;
    fs::create_directories(h.dir.file("in"));
    fs::copy_file(Fixture("mono44k_3s.mp3"), h.dir.file("in/a.mp3"));
    h.settings.SameAsSrc = 1;
    h.Open({Mp3Row(h.dir.file("in/a.mp3"), 3)});
    ASSERT_TRUE(h.WaitForTitle(QStringLiteral("Finished Converting")));
    EXPECT_EQ(h.Button("pauseButton")->text(), QStringLiteral("Open Dir"));
    EXPECT_FALSE(h.Button("pauseButton")->isEnabled());
    EXPECT_EQ(ProbeAudio(h.dir.file("in/a (2).mp3")).codec, "mp3");
}

TEST(ProgressWindow, CancelAnsweredNoGoesOn)
{
    Harness h;
    h.Open({Mp3Row(Fixture("stereo44k_120s.mp3"), 120)});
    ASSERT_TRUE(h.WaitForWriting(20000));
    QString asked;
    AnswerNextBox(QMessageBox::No, &asked);
    h.Button("cancelButton")->click(); // returns once the box is answered
    EXPECT_EQ(asked, QStringLiteral("Do You Want to Cancel?"));
    EXPECT_TRUE(h.window->Job().m_running);
    EXPECT_FALSE(h.window->Job().m_paused);
    ASSERT_TRUE(h.WaitForTitle(QStringLiteral("Finished Converting")));
    for (const QString& t : h.LogTexts())
        EXPECT_FALSE(t.contains(QStringLiteral("ancel"))) << t.toStdString();
    EXPECT_NEAR(ProbeAudio(h.dir.file("out/stereo44k_120s.mp3")).duration, 120.0, 0.05);
}

TEST(ProgressWindow, CancelAnsweredYesStopsEverythingAndCloses)
{
    Harness h;
    h.Open({Mp3Row(Fixture("stereo44k_120s.mp3"), 120), Mp3Row(Fixture("mono44k_3s.mp3"), 3)});
    const std::string out = h.dir.file("out/stereo44k_120s.mp3");
    ASSERT_TRUE(h.WaitForWriting(20000));
    AnswerNextBox(QMessageBox::Yes);
    QElapsedTimer clock;
    clock.start();
    h.Button("cancelButton")->click();
    EXPECT_FALSE(h.window->isVisible());
    EXPECT_LT(clock.elapsed(), 3500);

    ConvJob& job = h.window->Job();
    EXPECT_FALSE(job.m_running);
    for (ThreadSlot* slot : {&job.m_batchThread, &job.m_encoderThread, &job.m_resamplerThread})
        EXPECT_TRUE(slot->WaitFor(0)) << "every thread has ended";
    EXPECT_EQ(h.window->windowTitle(), QStringLiteral("Aborting, Please Wait..."));
    EXPECT_EQ(h.taskbar.State(), TaskbarState::Indeterminate);
    // The file being written was finished properly and kept under its name;
    // the next one never started.
    const ProbeResult p = ProbeAudio(out, true);
    EXPECT_EQ(p.errors, "");
    EXPECT_LT(p.duration, 119.0);
    EXPECT_FALSE(FileExists(h.dir.file("out/mono44k_3s.mp3")));
    EXPECT_TRUE(TempOutputsIn(h.dir.file("out")).empty());

    // A later batch that skips up-to-date outputs converts the partial file
    // again and puts the complete one in its place.
    Harness again;
    again.settings.DesDir = h.settings.DesDir;
    again.settings.WhenOutputExists = 1;
    again.Open({Mp3Row(Fixture("stereo44k_120s.mp3"), 120)});
    ASSERT_TRUE(again.WaitForTitle(QStringLiteral("Finished Converting")));
    EXPECT_NEAR(ProbeAudio(out, true).duration, 120.0, 0.05);
    EXPECT_FALSE(FileExists(h.dir.file("out/stereo44k_120s (2).mp3")));
    EXPECT_TRUE(again.LogTexts().contains(QString::fromStdString(
        out + " is an incomplete earlier output: it is replaced once the new one is complete.")));
}

TEST(ProgressWindow, CancelAtAnyMomentNeverHangs)
{
    // Short files, so cancels land on file ends too, while a file's last
    // report waits for the window.
    for (int delay : {550, 620, 700, 780, 900}) {
        Harness h;
        std::vector<FileRow> rows;
        for (int i = 0; i < 6; ++i)
            rows.push_back(Mp3Row(Fixture(i % 2 ? "mono44k_3s.mp3" : "stereo44k_3s.mp3"), 3));
        h.Open(rows);
        QTest::qWait(delay);
        AnswerNextBox(QMessageBox::Yes);
        QElapsedTimer clock;
        clock.start();
        h.window->close(); // the close box
        EXPECT_FALSE(h.window->isVisible()) << delay;
        EXPECT_LT(clock.elapsed(), 3500) << delay;
        EXPECT_TRUE(h.window->Job().m_batchThread.WaitFor(5000)) << delay;
    }
}

TEST(ProgressWindow, TheLastReportOfAFileWaitsForTheWindowButNotPastACancel)
{
    Harness h;
    h.window = std::make_unique<CConvProg>(h.engine, h.settings, &h.taskbar);
    ConvJob& job = h.window->Job();
    job.m_running = true;
    auto finalReport = [](float file, float batch) {
        ProgressSnapshot s;
        s.filePercent = file;
        s.batchPercent = batch;
        s.now = s.fileStartTick = s.batchStartTick = TickCount();
        s.final = true;
        return s;
    };
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        job.reporter->Progress(finalReport(42.0f, 21.0f));
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(returned) << "the last report must be shown before the worker goes on";
    ASSERT_TRUE(WaitFor([&] { return returned.load(); }, 2000)); // the window's thread handles it
    EXPECT_EQ(h.Text("currentDone"), QStringLiteral("42.00%"));
    worker.join();

    // While the window's thread is busy (say, in Cancel's waits), clearing the
    // running flag frees the worker.
    returned = false;
    std::thread blocked([&] {
        job.reporter->Progress(finalReport(50.0f, 25.0f));
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned);
    job.m_running = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // no event processing here
    EXPECT_TRUE(returned);
    blocked.join();
}

TEST(ProgressWindow, PauseStopsOutputAndResumeGoesOn)
{
    Harness h;
    h.Open({Mp3Row(Fixture("stereo44k_120s.mp3"), 120)});
    const std::string out = h.dir.file("out/stereo44k_120s.mp3");
    ASSERT_TRUE(h.WaitForWriting(20000));
    h.Button("pauseButton")->click();
    EXPECT_EQ(h.Button("pauseButton")->text(), QStringLiteral("Resume"));
    EXPECT_EQ(h.taskbar.State(), TaskbarState::Paused);
    QTest::qWait(150);
    const long long size = TempOutputBytes(h.dir.file("out"));
    QTest::qWait(400);
    EXPECT_EQ(TempOutputBytes(h.dir.file("out")), size) << "no output while paused";

    h.Button("pauseButton")->click();
    EXPECT_EQ(h.Button("pauseButton")->text(), QStringLiteral("Pause"));
    EXPECT_EQ(h.taskbar.State(), TaskbarState::Normal);
    ASSERT_TRUE(h.WaitForTitle(QStringLiteral("Finished Converting")));
    EXPECT_GT(FileSize(out), size);
}

TEST(ProgressWindow, EngineErrorShowsARedLineAndStops)
{
    Harness h;
    WriteFileBytes(h.dir.file("gone.mp3"), "");
    std::vector<FileRow> rows = {Mp3Row(h.dir.file("gone.mp3"), 3)};
    FileTotals totals;
    TaskList list = BuildConversionTasks(rows, totals, h.settings, false);
    fs::remove(h.dir.file("gone.mp3"));
    h.window = std::make_unique<CConvProg>(h.engine, h.settings, &h.taskbar);
    h.window->SetTasks(std::move(list));
    h.window->show();

    // The batch stops at the failed file, and the window ends saying so.
    const QString stopped = QStringLiteral("Stopped at the first failed file: gone.mp3.");
    ASSERT_TRUE(WaitFor([&] { return h.LogTexts().contains(stopped); }, 10000));
    QTreeWidget* log = h.Log();
    int red = 0, darkRed = 0;
    for (int i = 0; i < log->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = log->topLevelItem(i);
        const bool error = item->text(3).startsWith(QStringLiteral("File Error: ")) ||
                           item->text(3) == QStringLiteral("Converting status: ERROR.") || item->text(3) == stopped;
        // The output the batch had made for the file is gone again.
        const bool removed = item->text(3).startsWith(QStringLiteral("Removed the unfinished output "));
        const LogStatus status = error ? LogStatus::Error : removed ? LogStatus::Warning : LogStatus::Info;
        EXPECT_EQ(item->data(0, Qt::UserRole).toInt(), int(status));
        EXPECT_EQ(item->foreground(3).color(),
                  error ? QColor(255, 0, 0) : removed ? QColor(153, 0, 0) : QColor(0, 0, 255));
        red += error;
        darkRed += removed;
    }
    EXPECT_EQ(darkRed, 1);
    EXPECT_EQ(red, 3);
    EXPECT_EQ(h.LogTexts().last(), stopped) << "the last line";
    EXPECT_EQ(h.window->windowTitle(), QStringLiteral("Stopped at the first failed file"));
    EXPECT_EQ(h.taskbar.State(), TaskbarState::Error);
    EXPECT_TRUE(h.taskbar.LastProperties().value(QStringLiteral("urgent")).toBool());
    // Finish replaces Pause and Cancel: nothing runs any more.
    EXPECT_EQ(h.Button("pauseButton")->text(), QStringLiteral("Open Dir"));
    EXPECT_EQ(h.Button("cancelButton")->text(), QStringLiteral("Finish"));

    // Stopped: the middle button opens the output folder, Cancel closes at once.
    StubOpener opener(0);
    h.Button("pauseButton")->click();
    ASSERT_TRUE(WaitFor([&] { return !opener.Opened().isEmpty(); }, 5000));
    EXPECT_EQ(opener.Opened(), QStringList{QString::fromStdString(h.settings.DesDir)});

    BoxCatcher boxes;
    h.Button("cancelButton")->click();
    EXPECT_FALSE(h.window->isVisible());
    EXPECT_TRUE(boxes.Boxes().isEmpty()) << "no question once the batch has stopped";
}

TEST(ProgressWindow, EscAndEnterDoNothing)
{
    Harness h;
    h.Open({Mp3Row(Fixture("mono44k_3s.mp3"), 3)});
    ASSERT_TRUE(h.WaitForTitle(QStringLiteral("Finished Converting")));
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    QTest::keyClick(h.window.get(), Qt::Key_Return);
    QTest::keyClick(h.window.get(), Qt::Key_Enter);
    EXPECT_TRUE(h.window->isVisible());
    h.window->close(); // the close box acts as Cancel (here: Finish)
    EXPECT_FALSE(h.window->isVisible());
}

TEST(ProgressWindow, ClearEmptiesTheLogAndNumbersRunOn)
{
    Harness h;
    h.Open({Mp3Row(Fixture("mono44k_3s.mp3"), 3)});
    ASSERT_TRUE(h.WaitForTitle(QStringLiteral("Finished Converting")));
    const int lines = h.Log()->topLevelItemCount();
    h.Button("clearButton")->click();
    EXPECT_EQ(h.Log()->topLevelItemCount(), 0);
    h.window->AddLogLine(QStringLiteral("next"), LogStatus::Info);
    EXPECT_EQ(h.Log()->topLevelItem(0)->text(1), QString::asprintf("%03d ", lines + 1));
    h.window->close();

    // A second batch in the same run continues the numbering.
    h.Open({Mp3Row(Fixture("mono44k_3s.mp3"), 3)});
    ASSERT_TRUE(h.WaitForTitle(QStringLiteral("Finished Converting")));
    EXPECT_EQ(h.Log()->topLevelItem(0)->text(1), QString::asprintf("%03d ", lines + 2));
}

TEST(ProgressWindow, ResizingSpreadsTheControls)
{
    Harness h;
    h.Open({Mp3Row(Fixture("mono44k_3s.mp3"), 3)});
    ASSERT_TRUE(h.WaitForTitle(QStringLiteral("Finished Converting")));
    const QSize before = h.window->size();
    auto geo = [&](const char* name) { return h.Find<QWidget>(name)->geometry(); };
    const QRect bar = geo("currentBar"), log = geo("logAndFiles"), dest = geo("destination"),
                finish = geo("cancelButton"), eta = geo("overallEta");
    ASSERT_TRUE(ResizeAndWait(h.window.get(), before + QSize(200, 100)));

    EXPECT_EQ(geo("currentBar").width(), bar.width() + 200);
    EXPECT_EQ(geo("currentBar").top(), bar.top()) << "progress bars keep their vertical place";
    EXPECT_EQ(geo("destination").width(), dest.width() + 200);
    EXPECT_EQ(geo("logAndFiles").size(), log.size() + QSize(200, 100)) << "the log and the files take the rest";
    EXPECT_EQ(geo("files").width(), log.width() + 200);
    EXPECT_EQ(geo("cancelButton").top(), finish.top() + 100) << "buttons follow the bottom edge";
    EXPECT_EQ(geo("cancelButton").size(), finish.size());
    // Figures keep their centre at the same fraction of the width.
    const double ratio = (eta.center().x() + 0.5) / before.width();
    EXPECT_NEAR((geo("overallEta").center().x() + 0.5) / h.window->width(), ratio, 0.01);
}

TEST(ProgressWindow, PlacementIsSavedUnderItsSection)
{
    ResetProfileStore();
    {
        Harness h;
        h.Open({Mp3Row(Fixture("mono44k_3s.mp3"), 3)});
        ASSERT_TRUE(h.WaitForTitle(QStringLiteral("Finished Converting")));
        ASSERT_TRUE(ResizeAndWait(h.window.get(), QSize(900, 640)));
        h.window->close();
    }
    CProfileStore store;
    store.beginGroup(QString::fromLatin1(CConvProg::kPlacementSection));
    EXPECT_FALSE(store.value(QStringLiteral("Position")).toByteArray().isEmpty());
    store.endGroup();

    Harness again;
    again.Open({Mp3Row(Fixture("mono44k_3s.mp3"), 3)});
    EXPECT_EQ(again.window->size(), QSize(900, 640));
    ASSERT_TRUE(again.WaitForTitle(QStringLiteral("Finished Converting")));
}

// When the placement cannot be saved, "Fail to Save!" runs an event loop
// while the window goes: nothing of the batch may reach the half-gone
// window then (the sanitizer run watches for it).
TEST(ProgressWindow, AFailedPlacementSaveWhileReportsAreQueuedIsSafe)
{
    const QString store = ResetProfileStore();
    ASSERT_TRUE(QDir().mkpath(store + QStringLiteral("/Corvane Corporation/Wavorin.conf")));
    Harness h;
    h.Open({Mp3Row(Fixture("mono44k_3s.mp3"), 3)});
    ASSERT_TRUE(h.WaitForTitle(QStringLiteral("Finished Converting")));
    // Late reports from a worker and a running log timer, none handled yet.
    ConvJob& job = h.window->Job();
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i)
            job.reporter->Log("late line", LogStatus::Info);
    });
    worker.join();
    for (QTimer* timer : h.window->findChildren<QTimer*>())
        timer->start(0);

    BoxCatcher boxes;
    h.window.reset();
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("Fail to Save!"));
}

} // namespace

