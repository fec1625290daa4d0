/*
 * The main window. The constructor builds the menus, toolbar, status bar and centre, and
 * Initialize restores the list layout, tree pane, focus and placement. Commands reach their
 * handlers through Command, which checks the command table, and list fills go to the loading runs
 * as Run requests. A conversion gets its own progress window, whose close writes task results back
 * onto the rows. m_state holds Idle, Loading or Closing, WindowState also reports a running batch
 * and loads still ending, and OnClose saves settings, placement and list layout.
 */
#include "gui/main/TarnDlg.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/Files.h"
#include "base/Platform.h"
#include "batch/TaskBuilder.h"
#include "engine/EngineObjects.h"
#include "engine/wma/CodecBox.h"
#include "engine/wma/WmaFormats.h"
#include "filelist/FolderScan.h"
#include "gui/GuiPlatform.h"
#include "gui/list/FileList.h"
#include "gui/list/ReportCtrl.h"
#include "gui/list/ReportModel.h"
#include "gui/main/Commands.h"
#include "gui/main/LoadingRuns.h"
#include "gui/main/TarnHooks.h"
#include "gui/main/ToolbarIcons.h"
#include "gui/options/OptionsDlg.h"
#include "gui/progress/ConvProg.h"
#include "gui/progress/DesktopNotice.h"
#include "gui/progress/TaskTable.h"
#include "gui/progress/TaskbarProgress.h"
#include "gui/tree/FileTreeCtrl.h"
#include "gui/widgets/AboutDlg.h"
#include "gui/widgets/AppIcon.h"
#include "gui/widgets/ProfileStore.h"
#include "gui/widgets/SSplitter.h"
#include "settings/AppSettings.h"
#include "settings/EncoderTables.h"

const char* const CTarnDlg::kPlacementSection = "{08498238-9FCE-4F3C-861C-BE77C5E25FD5}";
// The title while a loading run that is not a drop is going; the loading runs put it up and
// restore the app title afterwards.
const char* const CTarnDlg::kLoadingCaption = "Loading files, this may takes up to minutes, please wait...";

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The profile group read by Initialize and written by OnClose, with the same three keys.
const QString kFileListGroup = QStringLiteral("FileList");

} // namespace

// With no hooks given, the window makes and owns default ones; m_hooks points at whichever is in
// use.
CTarnDlg::CTarnDlg(EngineObjects& engine, SettingsStore& store, GuiPlatform& platform, CTarnHooks* hooks,
                   QWidget* parent)
    : QMainWindow(parent), m_engine(engine), m_store(store), m_platform(platform),
      m_ownHooks(hooks ? nullptr : std::make_unique<CTarnHooks>()), m_hooks(hooks ? hooks : m_ownHooks.get()),
      m_taskbar(std::make_unique<TaskbarProgress>())
{
    setWindowTitle(AppTitle());
    setWindowIcon(AppIcon());
    // Undone in the destructor once the loading runs are gone.
    m_platform.SetOwner(this);

    // BeginRun copies these extensions into each run's request; the options dialog receives them
    // too.
    m_scanExtensions = ScanExtensionsFromFilter(m_store.settings.Filter);
    m_runs = std::make_unique<CLoadingRuns>(*this, m_platform);

    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    BuildCentre();

    // A single-shot pass three seconds after Initialize lays the panes out once more.
    m_layoutTimer = new QTimer(this);
    m_layoutTimer->setSingleShot(true);
    m_layoutTimer->setInterval(3000);
    connect(m_layoutTimer, &QTimer::timeout, this, &CTarnDlg::LayoutPanes);
}

CTarnDlg::~CTarnDlg()
{
    // Progress windows use the taskbar entry, which goes before Qt deletes children.
    qDeleteAll(findChildren<CConvProg*>(Qt::FindDirectChildrenOnly));
    // Reset here rather than with the other members: its destructor stops the loader and waits for
    // it while the platform still has this window as owner.
    m_runs.reset();
    m_platform.SetOwner(nullptr);
}

mpg123_handle_struct* CTarnDlg::ListMp3Handle() const { return m_runs->Mp3Handle(); }

bool CTarnDlg::LoadingActive() const { return m_runs->Active(); }

// Closing wins, then a running batch reports Converting; only after that is Idle turned into
// Loading while a run is still ending or the list is still busy.
CTarnDlg::State CTarnDlg::WindowState() const
{
    if (m_state == State::Closing)
        return m_state;
    if (Converting())
        return State::Converting;
    // A run that was cancelled or replaced is still ending, and a sort or a
    // cancelled run keeps the list rewriting its rows: loading too.
    if (m_state == State::Idle && (m_runs->Active() || m_list->ListBusy()))
        return State::Loading;
    return m_state;
}

void CTarnDlg::LeaveLoadingState()
{
    // Only Loading falls back to Idle; Closing stays.
    if (m_state == State::Loading)
        m_state = State::Idle;
}

void CTarnDlg::Initialize()
{
    CProfileStore profile;
    profile.beginGroup(kFileListGroup);
    // The same keys OnClose writes; missing values read as empty.
    const QByteArray columns = profile.value(QStringLiteral("Column")).toByteArray();
    const QByteArray sort = profile.value(QStringLiteral("SortEx")).toByteArray();
    const QVariant showTree = profile.value(QStringLiteral("ShowLeftTree"));
    profile.endGroup();
    if (!columns.isEmpty())
        m_list->SetColumnsFromBytes(columns);
    m_list->SetSortFromBytes(sort);
    SetSortImages();
    const QByteArray shown = showTree.toByteArray();
    // OnClose stores one byte, 1 or 0, and the tree hides only for a stored 0, so a first start or
    // an empty value keeps it shown.
    if (showTree.isValid() && !shown.isEmpty() && shown.at(0) == 0)
        m_splitter->HideFirstPane();

    // The tree has the keys from the start, even when the first listing still
    // runs (and the tree is disabled) as the window comes up.
    if (m_splitter->IsFirstPaneShown())
        m_tree->setFocus();
    else
        m_list->setFocus();
    m_tree->Populate(m_store.settings);

    if (!m_placement.Restore(this, QString::fromLatin1(kPlacementSection))) {
        // First start: maximized, with a normal size to come back to.
        if (const QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            const QSize size(area.width() * 3 / 4, area.height() * 3 / 4);
            // For example, an available area of 1920x1040 gives a 1440x780 normal frame placed at
            // 239,129 before maximizing.
            setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
        }
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    UpdateEncoderSummary();
    LayoutPanes();
    m_layoutTimer->start();
}

// --- Commands -----------------------------------------------------------------

QAction* CTarnDlg::MenuAction(int id) const
{
    // Null for an id without an action.
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

QMenu* CTarnDlg::TopMenu(const QString& title) const
{
    // Ampersands are stripped before comparing, so a menu titled &File matches File; null when no
    // title matches.
    for (QAction* action : menuBar()->actions())
        if (QString(action->text()).remove(QLatin1Char('&')) == title)
            return action->menu();
    return nullptr;
}

void CTarnDlg::Command(int id)
{
    const CommandInfo* command = FindCommand(id);
    // Unknown ids, commands without a handler and disabled ones are ignored silently; only a
    // command refused during a batch gets a message naming it.
    if (!command || !command->run || !CommandEnabled(*this, id))
        return;
    // The batch's rows, files and settings stay as they were while it runs.
    if (Converting() && RefusedWhileConverting(id)) {
        QMessageBox::information(this, AppTitle(),
                                 QStringLiteral("Files are being converted. \"%1\" can be done once the conversion "
                                                "has ended.")
                                     .arg(QString::fromUtf8(command->text)));
        return;
    }
    command->run(*this, id);
}

void CTarnDlg::ExpandFolder()
{
    if (m_state != State::Idle)
        return;
    // Loading is held across the expansion so WindowState reports it, and a second call meanwhile
    // returns at the Idle check.
    m_state = State::Loading;
    if (QTreeWidgetItem* node = m_tree->currentItem())
        m_tree->ExpandBranch(node);
    LeaveLoadingState();
}

void CTarnDlg::ShowLeftTree(bool show)
{
    if (show)
        m_splitter->ShowFirstPane();
    else
        m_splitter->HideFirstPane();
}

bool CTarnDlg::IsTreeShown() const { return m_splitter->IsFirstPaneShown(); }

// Looked up among the program's files; OpenHelp hands it to the hooks as a local file URL.
QString CTarnDlg::HelpFilePath() { return Q(FindProgramFile("Help.html")); }

void CTarnDlg::OpenHelp() { m_hooks->OpenUrl(QUrl::fromLocalFile(HelpFilePath())); }

void CTarnDlg::ShowAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CTarnDlg::keyPressEvent(QKeyEvent* event)
{
    // Neither Esc nor Enter closes or triggers anything here.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// Passes every event on to QMainWindow unchanged.
bool CTarnDlg::eventFilter(QObject* watched, QEvent* event) { return QMainWindow::eventFilter(watched, event); }

// --- Popups -------------------------------------------------------------------

void CTarnDlg::ShowFormatPopup()
{
    QToolButton* button = ToolButton(3);
    // Checks are refreshed before each popup so they match the current settings; without the
    // toolbar button the popup opens at the cursor.
    UpdateMenuChecks();
    const QPoint below = button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos();
    m_formatPopup->popup(below);
}

void CTarnDlg::ShowListPopup(const QPoint& pos)
{
    // Only on a row.
    if (!m_list->indexAt(pos).isValid())
        return;
    UpdateMenuChecks();
    // pos is in viewport coordinates, the same ones indexAt used.
    m_listPopup->popup(m_list->viewport()->mapToGlobal(pos));
}

void CTarnDlg::ShowTreePopup(const QPoint& globalPos)
{
    UpdateMenuChecks();
    m_treePopup->popup(globalPos);
}

// --- Sort images and summaries -------------------------------------------------

void CTarnDlg::SetSortImages()
{
    // Only the first sort key is marked: its column gets 1 when ascending and 2 when descending,
    // and every other column gets 0; with no keys all columns get 0.
    const std::vector<ColumnSortInfo>& keys = m_list->SortKeys();
    const int primary = keys.empty() ? -1 : keys.front().column;
    const bool ascending = !keys.empty() && keys.front().ascending;
    for (int c = 0; c < kColumnCount; ++c)
        m_list->SetHeaderImage(c, SortHeaderIcon(c == primary ? (ascending ? 1 : 2) : 0), false);
}

void CTarnDlg::OnSortFinished(int column, bool ascending)
{
    // The same marking, taken from the column the finished sort reports instead of the stored
    // keys.
    for (int c = 0; c < kColumnCount; ++c)
        m_list->SetHeaderImage(c, SortHeaderIcon(c == column ? (ascending ? 1 : 2) : 0), false);
}

void CTarnDlg::UpdateEncoderSummary()
{
    AppSettings& s = m_store.settings;
    std::string summary;
    // Format code 3 takes the WMA writer's summary of the chosen profile, and a codec error
    // becomes the summary text instead of failing.
    if (s.OutputFormat != 3) {
        summary = OutputSummaryText(s);
    } else {
        try {
            summary = WmaSummaryText(WmaWriter(m_engine.formats), s.Profile);
        } catch (const CodecBoxError& e) {
            summary = std::string("WMA:  ") + e.what();
        }
    }
    const QString text = Q(StatusPaneText(summary));
    SetPane(2, text, text);
    // A negative image leaves the format button's icon as it was.
    if (const int image = FormatImage(s.OutputFormat); image >= 0) {
        m_formatImage = image;
        if (QToolButton* button = ToolButton(3))
            button->defaultAction()->setIcon(ToolbarIcon(m_formatImage));
    }
}

void CTarnDlg::SetOutputFormat(int code)
{
    // Narrowed to the settings' 16-bit field; the pane and the button follow at once.
    m_store.settings.OutputFormat = int16_t(code);
    UpdateEncoderSummary();
}

void CTarnDlg::OnOptions()
{
    COption dialog(m_store, m_scanExtensions, this);
    // The callback lets the dialog refresh the pane while it is open, the signal hands the dialog
    // to listeners before it runs, and the summary is rebuilt after it closes.
    dialog.SetSummaryCallback([this] { UpdateEncoderSummary(); });
    emit optionsOpening(&dialog);
    dialog.exec();
    UpdateEncoderSummary();
}

// --- Convert --------------------------------------------------------------------

void CTarnDlg::BuildConversionTasks(ConvertRows which)
{
    if (WindowState() != State::Idle)
        return;
    // Rows whose files are gone are removed first, so a list emptied this way returns before any
    // tasks are built.
    m_files->RemoveDead();
    if (m_list->RowCount() == 0)
        return;
    const AppSettings& s = m_store.settings;
    std::vector<TaskRow> rows;
    for (int row = 0; row < m_list->RowCount(); ++row) {
        const FileRow& file = m_list->File(row);
        // Selected keeps rows with the selection flag, Failed keeps rows whose last status failed,
        // and any other choice keeps every row.
        if ((which == ConvertRows::Selected && !(m_list->RowStates(row) & ROW_SELECTED)) ||
            (which == ConvertRows::Failed && file.status != FileResult::Failed))
            continue;
        // Each task row points at the list's own file info, which BuildTaskList reads right away.
        rows.push_back({file.Folder(), file.Name(), &file.info});
    }
    TaskList tasks = BuildTaskList(rows, s);
    if (tasks.tasks.empty())
        return;
    auto* progress = new CConvProg(m_engine, s, m_taskbar.get(), this);
    progress->SetTasks(std::move(tasks));
    progress->SetWmaProfileFile(m_wmaProfileFile);
    connect(progress, &CConvProg::batchEnded, this, &CTarnDlg::NoticeIfAway);
    // The lambda carries the window itself, so OnProgressClosed can tell a stale close from the
    // current one.
    connect(progress, &QDialog::finished, this, [this, progress] { OnProgressClosed(progress); });
    m_progress = progress;
    // Tag cells would write into files the batch is reading.
    m_list->AllowEditing(false);
    emit conversionStarting(progress);
    // A listener of conversionStarting may already have closed the window, which clears
    // m_progress, so it is shown only while it is still current.
    if (m_progress == progress)
        progress->show();
}

void CTarnDlg::OnProgressClosed(CConvProg* progress)
{
    // Ignores a window that is no longer the current one.
    if (m_progress != progress)
        return;
    m_progress = nullptr;
    m_list->AllowEditing(true);
    if (m_state != State::Closing)
        ShowStatuses(progress->Tasks());
    // Deleted later because this runs from the window's own finished signal.
    progress->deleteLater();
}

void CTarnDlg::NoticeIfAway(const BatchCounts& counts)
{
    if (QApplication::activeWindow() || (counts.stopped && counts.failed == 0))
        return; // in front, or stopped by the user, who is here
    // The notice is made when first needed and kept for later batches.
    if (!m_notice)
        SetDesktopNotice(std::make_unique<DesktopNotice>());
    // A stopped batch that gets this far had failures, so its title says it stopped at one.
    m_notice->Show(counts.stopped ? QStringLiteral("Stopped at the first failed file")
                                  : QStringLiteral("Finished converting"),
                   QString::fromStdString(CountsText(counts)));
}

void CTarnDlg::SetDesktopNotice(std::unique_ptr<DesktopNotice> notice)
{
    m_notice = std::move(notice);
    // Every notice installed here, the default one included, brings the window back when clicked.
    connect(m_notice.get(), &DesktopNotice::clicked, this, &CTarnDlg::BringToFront);
}

void CTarnDlg::BringToFront()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    // A modal dialog left open is raised above the main window so it is not hidden behind it.
    if (QWidget* popup = QApplication::activeModalWidget()) {
        popup->raise();
        popup->activateWindow();
    }
}

bool CTarnDlg::HasFailedRows() const
{
    // A linear scan that returns true at the first failed row.
    for (int row = 0; row < m_list->RowCount(); ++row)
        if (m_list->File(row).status == FileResult::Failed)
            return true;
    return false;
}

void CTarnDlg::ShowStatuses(const TaskTableModel& tasks)
{
    // Task sources by path; a file the list holds twice was converted once.
    std::unordered_map<std::string_view, int> byPath;
    for (int t = 0; t < tasks.Count(); ++t)
        byPath.emplace(tasks.At(t).source, t);
    FileListModel& rows = m_list->Model()->Rows();
    bool any = false;
    for (int row = 0; row < rows.Count(); ++row) {
        const auto it = byPath.find(rows.Row(row).path);
        if (it == byPath.end())
            continue;
        const TaskTableModel::Row& task = tasks.At(it->second);
        if (task.phase != TaskTableModel::Phase::Ended)
            continue; // never started: its last status stands
        rows.SetStatus(row, task.result, task.reason.toStdString());
        any = true;
    }
    if (!any)
        return;
    // One change notice covers every row, since the updated rows may lie anywhere.
    m_list->Model()->RowsChanged(0, rows.Count() - 1);
    // The status column is turned on the first time any status arrives, and not again after that.
    if (!m_statusShown) {
        m_statusShown = true;
        m_list->ShowColumn(kColStatus, true);
    }
}

// --- Loading runs -----------------------------------------------------------------

QStringList CTarnDlg::OpenFileFilters()
{
    // Every source type; the first three in their long-standing order.
    QString audio = QStringLiteral("Audio Files (*.mp3 *.wav *.wma");
    // For example, a FLAC entry among all the types adds *.flac; the three types already named are
    // skipped.
    for (const std::string& e : ScanExtensionsFromFilter(kFilterAllTypes)) {
        if (e == "MP3" || e == "WMA" || e == "WAV")
            continue;
        audio += QStringLiteral(" *.") + QString::fromStdString(e).toLower();
    }
    audio += QLatin1Char(')');
    // AddChosenFiles joins these with ;; for the picker.
    return {audio, QStringLiteral("Mp3 File ( *.mp3)"), QStringLiteral("Wav File (*.wav)")};
}

void CTarnDlg::OnTreeSelectionChanged()
{
    // Changes are ignored while the tree is hidden or the window is closing, and when nothing is
    // selected.
    if (!IsTreeShown() || m_state == State::Closing)
        return;
    if (m_tree->GetSelectedPath().isEmpty())
        return;
    ListTreeFolder();
}

void CTarnDlg::ListTreeFolder()
{
    const QString folder = m_tree->GetSelectedPath();
    if (folder.isEmpty())
        return;
    const Qt::KeyboardModifiers keys = m_hooks->Modifiers();
    Run run;
    run.request.kind = LoadKind::TreeFolder;
    run.request.paths = {folder.toStdString()};
    // Ctrl includes subfolders and Shift keeps the current rows: Ctrl+Shift adds the folder's
    // whole tree to the list, while a plain click replaces the list with the folder.
    run.request.withSubfolders = keys & Qt::ControlModifier;
    run.clearFirst = !(keys & Qt::ShiftModifier);
    m_runs->Start(std::move(run));
}

void CTarnDlg::AddChosenFiles()
{
    const QStringList files = m_hooks->ChooseFiles(this, OpenFileFilters().join(QStringLiteral(";;")));
    // A cancelled picker returns no files and nothing starts.
    if (files.isEmpty())
        return;
    Run run;
    run.request.kind = LoadKind::ChosenFiles;
    for (const QString& f : files)
        run.request.paths.push_back(f.toStdString());
    m_runs->Start(std::move(run));
}

void CTarnDlg::AddChosenFolder(bool withSubfolders)
{
    // Only the picker's title tells the two commands apart.
    const QString folder = m_hooks->ChooseFolder(this, withSubfolders ? QStringLiteral("Add a Folder including sub-folders")
                                                                       : QStringLiteral("Add a Folder excluding sub-folders"));
    if (folder.isEmpty())
        return;
    Run run;
    run.request.kind = LoadKind::ChosenFolder;
    run.request.paths = {folder.toStdString()};
    run.request.withSubfolders = withSubfolders;
    m_runs->Start(std::move(run));
}

void CTarnDlg::OnFilesDropped(const QList<QUrl>& urls)
{
    std::unordered_set<std::string> held;
    held.reserve(size_t(m_list->RowCount()));
    for (int row = 0; row < m_list->RowCount(); ++row)
        held.insert(m_files->RowPath(row));
    // A file already in the list, byte for byte, is not added again.
    QStringList paths;
    // Links that are not local files are left out.
    for (const QUrl& url : urls)
        if (url.isLocalFile() && !held.count(url.toLocalFile().toStdString()))
            paths.push_back(url.toLocalFile());
    // The drop arrives as a posted message: the drag has ended when it is handled.
    QMetaObject::invokeMethod(this, [this, paths] { AddDroppedPaths(paths); }, Qt::QueuedConnection);
}

void CTarnDlg::AddDroppedPaths(const QStringList& paths)
{
    // Drops handled while loading, converting or closing are discarded.
    if (WindowState() != State::Idle)
        return;
    Run run;
    run.request.kind = LoadKind::DroppedPaths;
    for (const QString& p : paths)
        run.request.paths.push_back(p.toStdString());
    m_runs->Start(std::move(run));
}

// --- Closing ----------------------------------------------------------------------

void CTarnDlg::closeEvent(QCloseEvent* event)
{
    // A batch still running stops only if the user says so.
    if (m_progress && !m_progress->StopForExit()) {
        // Ignoring the event keeps the window open and the batch running.
        event->ignore();
        return;
    }
    // Runs here, so the later call from RunTarnApp finds Closing and returns at once.
    OnClose();
    event->accept();
}

void CTarnDlg::OnClose()
{
    if (m_state == State::Closing)
        return;
    m_state = State::Closing;
    // Stops a batch still running, as its window's close does.
    delete m_progress.data();
    // RunTarnApp reads this through LoaderStuck to decide whether to end without destructors.
    m_loaderStuck = !m_runs->StopForClose(kCloseWait);

    AppSettings& s = m_store.settings;
    if (m_tree)
        s.LastDir = m_tree->GetSelectedPath().toStdString();
    m_store.SaveSettings();

    // Placement is saved only for a visible window, and a failed save shows a warning.
    if (isVisible() && !m_placement.Save(this, QString::fromLatin1(kPlacementSection))) {
        QMessageBox box(QMessageBox::Warning, AppTitle(), QStringLiteral("Fail to Save!"), QMessageBox::Ok, this);
        box.exec();
    }

    CProfileStore profile;
    profile.beginGroup(kFileListGroup);
    profile.setValue(QStringLiteral("Column"), m_list->ColumnBytes());
    profile.setValue(QStringLiteral("SortEx"), m_list->SortBytes());
    // One byte, read back by Initialize.
    profile.setValue(QStringLiteral("ShowLeftTree"), QByteArray(1, IsTreeShown() ? char(1) : char(0)));
    profile.endGroup();
    profile.sync();
}
