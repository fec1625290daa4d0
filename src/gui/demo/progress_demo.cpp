// Opens the progress window over a batch of files, for a look by eye.
// Usage: wavorin_progress_demo [--pause-after MS] [--quit-after MS] OUTDIR FILE...

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "base/Platform.h"
#include "batch/BatchRunner.h"
#include "batch/TaskBuilder.h"
#include "engine/EngineObjects.h"
#include "filelist/FileEntryReader.h"
#include "gui/progress/ConvProg.h"
#include "settings/AppSettings.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int pauseAfter = -1, quitAfter = -1;
    // Each option takes the next argument as its value; any option other than --pause-after sets
    // the quit delay.
    while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))) {
        const QString opt = args.takeFirst();
        const int value = args.takeFirst().toInt();
        (opt == QStringLiteral("--pause-after") ? pauseAfter : quitAfter) = value;
    }
    // At least the output folder and one file must remain; otherwise the demo exits with code 2.
    if (args.size() < 2)
        return 2;

    InitAudioLibraries();
    AppSettings settings;
    // The output folder is stored with a trailing slash; every other setting keeps its default.
    settings.DesDir = args.takeFirst().toStdString() + "/";
    EngineObjects engine;
    ConsolePlatform platform;
    ProbeContext reader(platform);
    std::vector<FileRow> rows;
    FileTotals totals;
    for (const QString& f : args)
        rows.push_back(ReadFileEntry(reader, f.toStdString(), totals));

    CConvProg window(engine, settings, nullptr);
    // The tasks are built from the rows and totals read above.
    window.SetTasks(BuildConversionTasks(rows, totals, settings, false));
    if (pauseAfter >= 0)
        QTimer::singleShot(pauseAfter, &window,
                           [&] { window.findChild<QPushButton*>(QStringLiteral("pauseButton"))->click(); });
    if (quitAfter >= 0)
        QTimer::singleShot(quitAfter, &app, [] { QApplication::exit(0); });
    window.show();
    const int code = app.exec();
    // Called after the loop ends and before the engine, settings and window on this stack are
    // destroyed.
    WaitForLingeringBatch();
    return code;
}
