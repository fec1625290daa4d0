#include "gui/main/TarnDlg.h"

#include <unordered_set>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileIconProvider>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeDatabase>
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
#include "filelist/FileListOps.h"
#include "filelist/FolderScan.h"
#include "gui/GuiPlatform.h"
#include "gui/list/FileList.h"
#include "gui/list/ReportCtrl.h"
#include "gui/list/ReportModel.h"
#include "gui/main/Commands.h"
#include "gui/main/Processing.h"
#include "gui/main/TarnHooks.h"
#include "gui/main/ToolbarIcons.h"
#include "gui/options/OptionsDlg.h"
#include "gui/progress/ConvProg.h"
#include "gui/progress/TaskbarProgress.h"
#include "gui/tree/FileTreeCtrl.h"
#include "gui/widgets/AboutDlg.h"
#include "gui/widgets/AppIcon.h"
#include "gui/widgets/ProfileStore.h"
#include "gui/widgets/SSplitter.h"
#include "settings/AppSettings.h"
#include "settings/EncoderTables.h"

const char* const CTarnDlg::kPlacementSection = "{08498238-9FCE-4F3C-861C-BE77C5E25FD5}";
const char* const CTarnDlg::kLoadingCaption = "Loading files, this may takes up to minutes, please wait...";

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

const QString kFileListGroup = QStringLiteral("FileList");

// How long closing waits for a loading run that is still reading a file.
constexpr std::chrono::milliseconds kCloseWait{3000};

} // namespace

CTarnDlg::CTarnDlg(EngineObjects& engine, SettingsStore& store, GuiPlatform& platform, CTarnHooks* hooks,
                   QWidget* parent)
    : QMainWindow(parent), m_engine(engine), m_store(store), m_platform(platform),
      m_ownHooks(hooks ? nullptr : std::make_unique<CTarnHooks>()), m_hooks(hooks ? hooks : m_ownHooks.get()),
      m_taskbar(std::make_unique<TaskbarProgress>()),
      m_loaderReady(this, [this](LoaderReady&) { OnLoaderOutput(); })
{
    setWindowTitle(AppTitle());
    setWindowIcon(AppIcon());
    m_platform.SetOwner(this);
    m_processing = new CProcessing(this);
    connect(m_processing, &CProcessing::cancelled, this, &CTarnDlg::OnCancelLoading);

    m_scanExtensions = ScanExtensionsFromFilter(m_store.settings.Filter);
    // The worker's wake-up reaches the window through its inbox, and nowhere
    // once the window is gone.
    m_loader = std::make_unique<FileLoader>(m_platform, [ready = m_loaderReady.Sender()] { ready.Post({}); });

    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    BuildCentre();

    m_layoutTimer = new QTimer(this);
    m_layoutTimer->setSingleShot(true);
    m_layoutTimer->setInterval(3000);
    connect(m_layoutTimer, &QTimer::timeout, this, &CTarnDlg::LayoutPanes);
}

CTarnDlg::~CTarnDlg()
{
    m_loaderReady.Close();
    // A window destroyed without closing: stop the run and wait a little for it.
    if (m_loader) {
        m_loader->Stop();
        if (m_loader->Active() && !m_loader->WaitForEnd(std::chrono::milliseconds(500))) {
            m_platform.Abandon();
            if (!m_loader->WaitForEnd(kCloseWait))
                (void)m_loader.release(); // still inside a file: never joined, never freed under it
        }
    }
    m_platform.SetOwner(nullptr);
}

mpg123_handle_struct* CTarnDlg::ListMp3Handle() const { return m_loader->Mp3Handle(); }

// --- Building the window ------------------------------------------------------

QAction* CTarnDlg::NewAction(int id, QObject* owner)
{
    auto* action = new QAction(MenuItemText(id), owner);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { Command(id); });
    return action;
}

QMenu* CTarnDlg::BuildMenu(QMenu* menu, const std::vector<int>& items)
{
    for (int id : items) {
        if (id == ID_SEPARATOR) {
            menu->addSeparator();
        } else if (id == ID_SUPPORT_SUBMENU) {
            BuildMenu(menu->addMenu(QStringLiteral("Support")), SupportMenuItems());
        } else {
            QAction* action = NewAction(id, menu);
            menu->addAction(action);
            if (!m_actions.count(id))
                m_actions[id] = action;
        }
    }
    connect(menu, &QMenu::aboutToShow, this, &CTarnDlg::UpdateMenuChecks);
    return menu;
}

void CTarnDlg::BuildMenus()
{
    for (const MenuDef& menu : MenuBarMenus())
        BuildMenu(menuBar()->addMenu(QString::fromUtf8(menu.title)), menu.items);
    // F10 opens the first menu, as desktop programs do.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, [this] {
        const QList<QAction*> menus = menuBar()->actions();
        if (!menus.isEmpty())
            menuBar()->setActiveAction(menus.first());
    });

    m_listPopup = BuildMenu(new QMenu(this), ListPopupItems());
    m_listPopup->setDefaultAction(m_listPopup->actions().first());
    m_treePopup = BuildMenu(new QMenu(this), TreePopupItems());
    std::vector<int> formatItems = FormatCommands();
    // The two formats of old first, then the lossless outputs after a line.
    formatItems.insert(formatItems.begin() + 2, ID_SEPARATOR);
    m_formatPopup = BuildMenu(new QMenu(this), formatItems);
    for (QMenu* menu : findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (const int id = action->data().toInt(); id == ID_SHOW_TREE || FormatCodeOf(id))
                action->setCheckable(true);

    // The accelerator table, whichever child has the focus.
    for (const Accelerator& acc : AcceleratorTable()) {
        auto* action = new QAction(this);
        action->setShortcut(acc.key);
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = acc.id;
        connect(action, &QAction::triggered, this, [this, id] {
            // Keys typed into a name editor belong to it.
            QWidget* focus = QApplication::focusWidget();
            if (m_list->IsEditing() ||
                (qobject_cast<QLineEdit*>(focus) && (m_tree->isAncestorOf(focus) || m_list->isAncestorOf(focus))))
                return;
            Command(id);
        });
        addAction(action);
    }
}

void CTarnDlg::UpdateMenuChecks()
{
    const bool treeShown = IsTreeShown();
    const int format = m_store.settings.OutputFormat;
    for (QMenu* menu : findChildren<QMenu*>()) {
        for (QAction* action : menu->actions()) {
            const int id = action->data().toInt();
            if (id == ID_SHOW_TREE)
                action->setChecked(treeShown);
            else if (const int code = FormatCodeOf(id))
                action->setChecked(format == code);
            else
                continue;
            action->setEnabled(true);
        }
    }
}

void CTarnDlg::BuildToolBar()
{
    m_toolbar = addToolBar(QStringLiteral("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(48, 48));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->toggleViewAction()->setEnabled(false);
    const std::vector<int>& commands = ToolbarCommands();
    for (size_t i = 0; i < commands.size(); ++i) {
        const int id = commands[i];
        auto* action = new QAction(ToolbarIcon(int(i)), QString(), this);
        action->setToolTip(CommandPrompt(id));
        action->setData(id);
        if (id == ID_FORMAT)
            connect(action, &QAction::triggered, this, &CTarnDlg::ShowFormatPopup);
        else
            connect(action, &QAction::triggered, this, [this, id] { Command(id); });
        m_toolbar->addAction(action);
        m_buttons.push_back(qobject_cast<QToolButton*>(m_toolbar->widgetForAction(action)));
    }
}

QToolButton* CTarnDlg::ToolButton(int index) const
{
    return index >= 0 && size_t(index) < m_buttons.size() ? m_buttons[size_t(index)] : nullptr;
}

void CTarnDlg::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    bar->setFixedHeight(kStatusHeight);
    for (size_t i = 0; i < m_panes.size(); ++i) {
        m_panes[i] = new QLabel(bar);
        m_panes[i]->setFrameShape(QFrame::Panel);
        m_panes[i]->setFrameShadow(QFrame::Sunken);
        m_panes[i]->setMinimumWidth(25);
        bar->addWidget(m_panes[i], i + 1 == m_panes.size() ? 1 : 0);
    }
}

// Pane edges at a quarter and a half of the bar; the third runs to the end.
void CTarnDlg::LayoutPanes()
{
    const int w = statusBar()->width();
    const int first = int(w * 0.25);
    const int second = int(w * 0.5);
    m_panes[0]->setFixedWidth(std::max(25, first));
    m_panes[1]->setFixedWidth(std::max(25, second - first));
}

void CTarnDlg::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    LayoutPanes();
}

void CTarnDlg::SetPane(int pane, const QString& text, const QString& tip)
{
    m_panes[size_t(pane)]->setText(text);
    m_panes[size_t(pane)]->setToolTip(tip);
}

void CTarnDlg::BuildCentre()
{
    auto* centre = new QWidget(this);
    centre->setMinimumSize(300, 200);
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(centre);

    m_tree = new CFileTreeCtrl(centre);
    m_list = new CReportCtrl(centre);
    m_files = new CFileList(m_list, this);
    connect(m_files, &CFileList::paneChanged, this, &CTarnDlg::SetPane);

    m_splitter = new CSSplitter(centre);
    m_splitter->Create(CSSplitter::SPLIT_SIDE_BY_SIDE, centre, m_tree, m_list, kSplitterId, QRect(0, 0, 800, 500),
                       100, 150);
    layout->addWidget(m_splitter);

    connect(m_list, &CReportCtrl::sortFinished, this, &CTarnDlg::OnSortFinished);
    connect(m_list, &CReportCtrl::filesDropped, this, &CTarnDlg::OnFilesDropped);
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_list->CountRows(ROW_SELECTED) > 0)
            BuildConversionTasks(true);
    });
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CTarnDlg::ShowListPopup);
    connect(m_tree, &CFileTreeCtrl::SelChanged, this, &CTarnDlg::OnTreeSelectionChanged);
    connect(m_tree, &CFileTreeCtrl::PopupRequested, this, &CTarnDlg::ShowTreePopup);

    SetPane(0, QStringLiteral("No file"), QStringLiteral("No file"));
    SetPane(1, QStringLiteral(" No file selected"), QStringLiteral("No file selected"));
}

void CTarnDlg::Initialize()
{
    CProfileStore profile;
    profile.beginGroup(kFileListGroup);
    const QByteArray columns = profile.value(QStringLiteral("Column")).toByteArray();
    const QByteArray sort = profile.value(QStringLiteral("SortEx")).toByteArray();
    const QVariant showTree = profile.value(QStringLiteral("ShowLeftTree"));
    profile.endGroup();
    if (!columns.isEmpty())
        m_list->SetColumnsFromBytes(columns);
    m_list->SetSortFromBytes(sort);
    SetSortImages();
    const QByteArray shown = showTree.toByteArray();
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
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

QMenu* CTarnDlg::TopMenu(const QString& title) const
{
    for (QAction* action : menuBar()->actions())
        if (QString(action->text()).remove(QLatin1Char('&')) == title)
            return action->menu();
    return nullptr;
}

void CTarnDlg::Command(int id)
{
    if (const CommandInfo* command = FindCommand(id); command && command->run)
        command->run(*this, id);
}

void CTarnDlg::ExpandFolder()
{
    if (m_busy)
        return;
    m_busy = true;
    if (QTreeWidgetItem* node = m_tree->currentItem())
        m_tree->ExpandBranch(node);
    m_busy = false;
}

void CTarnDlg::ShowLeftTree(bool show)
{
    if (show)
        m_splitter->ShowFirstPane();
    else
        m_splitter->HideFirstPane();
}

bool CTarnDlg::IsTreeShown() const { return m_splitter->IsFirstPaneShown(); }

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

bool CTarnDlg::eventFilter(QObject* watched, QEvent* event) { return QMainWindow::eventFilter(watched, event); }

// --- Popups -------------------------------------------------------------------

void CTarnDlg::ShowFormatPopup()
{
    QToolButton* button = ToolButton(3);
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
    const std::vector<ColumnSortInfo>& keys = m_list->SortKeys();
    const int primary = keys.empty() ? -1 : keys.front().column;
    const bool ascending = !keys.empty() && keys.front().ascending;
    for (int c = 0; c < kColumnCount; ++c)
        m_list->SetHeaderImage(c, SortHeaderIcon(c == primary ? (ascending ? 1 : 2) : 0), false);
}

void CTarnDlg::OnSortFinished(int column, bool ascending)
{
    for (int c = 0; c < kColumnCount; ++c)
        m_list->SetHeaderImage(c, SortHeaderIcon(c == column ? (ascending ? 1 : 2) : 0), false);
}

void CTarnDlg::UpdateEncoderSummary()
{
    AppSettings& s = m_store.settings;
    std::string summary;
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
    if (const int image = FormatImage(s.OutputFormat); image >= 0) {
        m_formatImage = image;
        if (QToolButton* button = ToolButton(3))
            button->defaultAction()->setIcon(ToolbarIcon(m_formatImage));
    }
}

void CTarnDlg::SetOutputFormat(int code)
{
    m_store.settings.OutputFormat = int16_t(code);
    UpdateEncoderSummary();
}

void CTarnDlg::OnOptions()
{
    COption dialog(m_store, m_scanExtensions, this);
    dialog.SetSummaryCallback([this] { UpdateEncoderSummary(); });
    emit optionsOpening(&dialog);
    dialog.exec();
    UpdateEncoderSummary();
}

// --- Convert --------------------------------------------------------------------

void CTarnDlg::BuildConversionTasks(bool selectedOnly)
{
    if (m_list->ListBusy() || m_busy || LoadingActive())
        return;
    m_files->RemoveDead();
    if (m_list->RowCount() == 0)
        return;
    const AppSettings& s = m_store.settings;
    std::vector<TaskRow> rows;
    const int filter = selectedOnly ? ROW_SELECTED : ROW_ANY;
    for (int row = m_list->FindNextRow(filter, -1); row >= 0; row = m_list->FindNextRow(filter, row)) {
        const FileRow& file = m_list->File(row);
        rows.push_back({file.Folder(), file.Name(), &file.info});
    }
    TaskList tasks = BuildTaskList(rows, s);
    if (tasks.tasks.empty())
        return;
    CConvProg progress(m_engine, s, m_taskbar.get(), this);
    progress.SetTasks(std::move(tasks));
    emit conversionStarting(&progress);
    progress.exec();
}

// --- Loading runs -----------------------------------------------------------------

QStringList CTarnDlg::OpenFileFilters()
{
    // Every source type; the first three in their long-standing order.
    QString audio = QStringLiteral("Audio Files (*.mp3 *.wav *.wma");
    for (const std::string& e : ScanExtensionsFromFilter(kFilterAllTypes)) {
        if (e == "MP3" || e == "WMA" || e == "WAV")
            continue;
        audio += QStringLiteral(" *.") + QString::fromStdString(e).toLower();
    }
    audio += QLatin1Char(')');
    return {audio, QStringLiteral("Mp3 File ( *.mp3)"), QStringLiteral("Wav File (*.wav)")};
}

bool CTarnDlg::LoadingActive() const { return m_loader->Active() || m_run.has_value(); }

void CTarnDlg::OnTreeSelectionChanged()
{
    if (!IsTreeShown() || m_closing)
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
    run.request.withSubfolders = keys & Qt::ControlModifier;
    run.clearFirst = !(keys & Qt::ShiftModifier);
    StartLoader(std::move(run));
}

void CTarnDlg::AddChosenFiles()
{
    const QStringList files = m_hooks->ChooseFiles(this, OpenFileFilters().join(QStringLiteral(";;")));
    if (files.isEmpty())
        return;
    Run run;
    run.request.kind = LoadKind::ChosenFiles;
    for (const QString& f : files)
        run.request.paths.push_back(f.toStdString());
    StartLoader(std::move(run));
}

void CTarnDlg::AddChosenFolder(bool withSubfolders)
{
    const QString folder = m_hooks->ChooseFolder(this, withSubfolders ? QStringLiteral("Add a Folder including sub-folders")
                                                                       : QStringLiteral("Add a Folder excluding sub-folders"));
    if (folder.isEmpty())
        return;
    Run run;
    run.request.kind = LoadKind::ChosenFolder;
    run.request.paths = {folder.toStdString()};
    run.request.withSubfolders = withSubfolders;
    StartLoader(std::move(run));
}

void CTarnDlg::OnFilesDropped(const QList<QUrl>& urls)
{
    std::unordered_set<std::string> held;
    held.reserve(size_t(m_list->RowCount()));
    for (int row = 0; row < m_list->RowCount(); ++row)
        held.insert(m_files->RowPath(row));
    // A file already in the list, byte for byte, is not added again.
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile() && !held.count(url.toLocalFile().toStdString()))
            paths.push_back(url.toLocalFile());
    // The drop arrives as a posted message: the drag has ended when it is handled.
    QMetaObject::invokeMethod(this, [this, paths] { AddDroppedPaths(paths); }, Qt::QueuedConnection);
}

void CTarnDlg::AddDroppedPaths(const QStringList& paths)
{
    if (m_list->ListBusy() || m_busy || LoadingActive() || m_closing)
        return;
    Run run;
    run.request.kind = LoadKind::DroppedPaths;
    for (const QString& p : paths)
        run.request.paths.push_back(p.toStdString());
    StartLoader(std::move(run));
}

void CTarnDlg::StartLoader(Run run)
{
    if (m_closing)
        return;
    m_busy = false;
    m_loader->Stop();
    if (LoadingActive()) {
        // The run still going ends at its next file; this one follows it.
        m_pending = std::move(run);
        return;
    }
    BeginRun(std::move(run));
}

void CTarnDlg::BeginRun(Run run)
{
    run.request.extensions = m_scanExtensions;
    if (!m_store.settings.SameAsSrc)
        run.request.outputFolder = m_store.settings.DesDir;
    const bool drop = run.request.kind == LoadKind::DroppedPaths;
    if (drop) {
        m_processing->show();
    } else {
        m_list->SetRedraw(false);
    }
    BeginLoadingState();
    if (!drop)
        setWindowTitle(QString::fromLatin1(kLoadingCaption));
    m_run = run;
    m_loader->Start(std::move(run.request));
}

void CTarnDlg::BeginLoadingState()
{
    m_processing->CentreOver(this);
    m_processing->setWindowTitle(QString());
    // Disabling the tree moves the focus away from it; it comes back after.
    // The window's own focus widget, which exists while the window is not yet
    // (or no longer) active.
    m_focusBeforeRun = focusWidget();
    m_tree->setEnabled(false);
    m_processing->StartShowTimer();
    m_taskbar->SetProgressState(TaskbarState::Indeterminate);
    m_busy = true;
    m_files->SetBusy(true);
    m_files->SetLoading(true);
}

void CTarnDlg::EndLoadingState()
{
    m_busy = false;
    m_files->SetBusy(false);
    m_files->SetLoading(false);
    m_processing->StopShowTimer();
    m_processing->hide();
    m_taskbar->SetProgressState(TaskbarState::None);
    m_tree->setEnabled(true);
    // The keys go on walking the tree after a folder was chosen in it.
    if (m_focusBeforeRun && m_focusBeforeRun->isEnabled() && m_focusBeforeRun->isVisible())
        m_focusBeforeRun->setFocus();
    m_focusBeforeRun = nullptr;
    m_files->StartSummaryTimer();
}

void CTarnDlg::OnCancelLoading()
{
    if (!m_run)
        return;
    m_list->SetListBusy(true);
    m_busy = false;
    m_loader->Stop();
}

int CTarnDlg::IconIndexFor(const std::string& path)
{
    const std::string ext = UpperExtension(path.substr(path.rfind('/') + 1));
    const auto it = m_iconIndex.find(ext);
    if (it != m_iconIndex.end())
        return it->second;
    static const QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(Q(path), QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    m_icons.push_back(icon);
    m_list->Model()->SetImages(m_icons);
    const int index = int(m_icons.size()) - 1;
    m_iconIndex[ext] = index;
    return index;
}

void CTarnDlg::ClearForListing()
{
    m_list->DeleteRows(ROW_ANY);
    m_list->SetRedraw(true);
    m_list->viewport()->repaint();
    m_list->SetRedraw(false);
    SetPane(0, QStringLiteral("No file"), QStringLiteral("No file"));
    m_files->Totals() = FileTotals{};
}

void CTarnDlg::OnLoaderOutput()
{
    if (!m_run)
        return;
    LoadOutput out = m_loader->Take();
    if (!out.caption.empty())
        m_processing->setWindowTitle(Q(out.caption));
    if (out.started)
        m_run->started = true;
    if (m_run->clearFirst && m_run->started && !m_run->cleared) {
        m_run->cleared = true;
        ClearForListing();
    }
    if (!out.rows.empty()) {
        FileTotals& totals = m_files->Totals();
        totals.fileCount += out.totals.fileCount;
        totals.totalMB += out.totals.totalMB;
        totals.totalSeconds += out.totals.totalSeconds;
        const int first = m_list->RowCount();
        std::vector<int> images;
        images.reserve(out.rows.size());
        for (const FileRow& row : out.rows)
            images.push_back(IconIndexFor(row.FilePath()));
        m_files->AppendFileRows(std::move(out.rows));
        for (size_t i = 0; i < images.size(); ++i)
            m_list->Model()->Entry(first + int(i)).look.image = images[i];
    }
    if (out.ended)
        FinishRun(out);
}

void CTarnDlg::FinishRun(const LoadOutput& out)
{
    const Run run = *m_run;
    const bool drop = run.request.kind == LoadKind::DroppedPaths;
    if (run.request.kind == LoadKind::TreeFolder && !run.started) {
        // Not a folder (any more): nothing was touched.
        m_list->SetRedraw(true);
        EndLoadingState();
        setWindowTitle(AppTitle());
    } else {
        m_processing->hide();
        m_files->ShowListSummary();
        m_files->SetPane(CFileList::kSelectionPane, QStringLiteral(" No file selected"),
                         QStringLiteral("No file selected"));
        if (out.failed) {
            QMessageBox box(QMessageBox::Critical, AppTitle(), QStringLiteral("An Error Occurred While Loading Files!"),
                            QMessageBox::Ok, this);
            box.exec();
        }
        if (drop) {
            // Dropped files stay at the end in drop order.
            m_list->RecolorRows(false);
            m_list->SetListBusy(false); // a cancelled drop must not leave drops and Convert refused
        } else {
            m_list->SortRange(0, m_list->RowCount() - 1, true);
        }
        SetSortImages();
        EndLoadingState();
        setWindowTitle(AppTitle());
        // Rows that stay highlighted (added files are) are what the pane tells of.
        if (m_list->FindNextRow(ROW_SELECTED, -1) >= 0)
            m_files->RefreshSelectionSummary();
    }
    m_run.reset();
    emit loadingFinished();
    if (m_pending && !m_closing) {
        Run next = std::move(*m_pending);
        m_pending.reset();
        BeginRun(std::move(next));
    }
}

// --- Closing ----------------------------------------------------------------------

void CTarnDlg::closeEvent(QCloseEvent* event)
{
    OnClose();
    event->accept();
}

void CTarnDlg::OnClose()
{
    if (m_closing)
        return;
    m_closing = true;
    m_busy = true;
    m_pending.reset();

    // A loading run still going is stopped; it ends at its next file.
    m_loader->Stop();
    if (m_loader->Active() && !m_loader->WaitForEnd(kCloseWait)) {
        m_platform.Abandon();
        m_loaderStuck = !m_loader->WaitForEnd(std::chrono::milliseconds(500));
    }

    AppSettings& s = m_store.settings;
    if (m_tree)
        s.LastDir = m_tree->GetSelectedPath().toStdString();
    m_store.SaveSettings();

    if (isVisible() && !m_placement.Save(this, QString::fromLatin1(kPlacementSection))) {
        QMessageBox box(QMessageBox::Warning, AppTitle(), QStringLiteral("Fail to Save!"), QMessageBox::Ok, this);
        box.exec();
    }

    CProfileStore profile;
    profile.beginGroup(kFileListGroup);
    profile.setValue(QStringLiteral("Column"), m_list->ColumnBytes());
    profile.setValue(QStringLiteral("SortEx"), m_list->SortBytes());
    profile.setValue(QStringLiteral("ShowLeftTree"), QByteArray(1, IsTreeShown() ? char(1) : char(0)));
    profile.endGroup();
    profile.sync();
}
