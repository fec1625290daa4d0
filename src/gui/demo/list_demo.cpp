// Opens the file list over the audio files of a folder, for a look by eye.
// Usage: wavorin_list_demo [--sort COL,COL...] [--hide COL] [--quit-after MS] FOLDER...

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>

#include "base/Platform.h"
#include "engine/EngineObjects.h"
#include "filelist/FileEntryReader.h"
#include "filelist/FolderScan.h"
#include "settings/AppSettings.h"
#include "gui/list/FileList.h"
#include "gui/list/ReportCtrl.h"
#include "gui/widgets/AppIcon.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QStringList sortColumns;
    // -1 means the option was not given.
    int hide = -1, quitAfter = -1;
    // Options come in pairs before the folders. The loop stops when one argument is left, so a
    // lone trailing folder is never taken as an option's value. An unknown option's value is
    // consumed and dropped.
    while (args.size() > 1 && args.first().startsWith(QStringLiteral("--"))) {
        const QString opt = args.takeFirst();
        const QString value = args.takeFirst();
        if (opt == QStringLiteral("--sort"))
            sortColumns = value.split(QLatin1Char(','));
        else if (opt == QStringLiteral("--hide"))
            hide = value.toInt();
        else if (opt == QStringLiteral("--quit-after"))
            quitAfter = value.toInt();
    }

    InitAudioLibraries();
    EngineObjects engine;
    ConsolePlatform platform;
    ProbeContext reader(platform);

    QMainWindow window;
    window.setWindowTitle(AppTitle());
    window.setWindowIcon(AppIcon());
    auto* list = new CReportCtrl(&window);
    window.setCentralWidget(list);
    CFileList files(list);
    QLabel* panes[2] = {new QLabel, new QLabel};
    window.statusBar()->addWidget(panes[0], 1);
    window.statusBar()->addWidget(panes[1], 2);
    QObject::connect(&files, &CFileList::paneChanged,
                     [&](int pane, const QString& text, const QString& tip) {
                         panes[pane]->setText(text);
                         panes[pane]->setToolTip(tip);
                     });

    // Every file found is read into a row first, passing the list's totals, and all rows are then
    // appended in one call.
    std::vector<FileRow> rows;
    for (const QString& folder : args)
        ScanFolder(folder.toStdString(), true, ScanExtensionsFromFilter(kFilterAllTypes), [&](const std::string& path) {
            rows.push_back(ReadFileEntry(reader, path, files.Totals()));
        });
    files.AppendFileRows(std::move(rows));
    // Headers are clicked from the last named column back to the first. For example, --sort 2,0
    // clicks column 0 and then column 2, so the first named column is clicked last.
    for (auto it = sortColumns.crbegin(); it != sortColumns.crend(); ++it)
        list->OnHeaderClick(it->toInt());
    // Without any sort, the rows are still recoloured once.
    if (sortColumns.isEmpty())
        list->RecolorRows(true);
    if (hide >= 0)
        list->ShowColumn(hide, false);
    files.ShowListSummary();
    files.RefreshSelectionSummary();

    window.resize(1200, 700);
    window.show();
    // A negative value, the default, keeps the window open until the user closes it.
    if (quitAfter >= 0)
        QTimer::singleShot(quitAfter, &app, [] { QApplication::exit(0); });
    return app.exec();
}
