#include "gui/main/LoadingRuns.h"

#include <QFileIconProvider>
#include <QMessageBox>
#include <QMimeDatabase>

#include "filelist/FolderScan.h"
#include "gui/GuiPlatform.h"
#include "gui/list/FileList.h"
#include "gui/list/ReportCtrl.h"
#include "gui/main/Processing.h"
#include "gui/main/TarnDlg.h"
#include "gui/progress/TaskbarProgress.h"
#include "gui/tree/FileTreeCtrl.h"
#include "gui/widgets/AppIcon.h"
#include "settings/AppSettings.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
} // namespace

CLoadingRuns::CLoadingRuns(CTarnDlg& window, GuiPlatform& platform)
    : m_window(window), m_platform(platform),
      m_loaderReady(&window, [this](LoaderReady&) { OnLoaderOutput(); }),
      m_processing(new CProcessing(&window))
{
    QObject::connect(m_processing, &CProcessing::cancelled, &window, [this] { Cancel(); });
    // The worker's wake-up reaches the window through the inbox, and nowhere
    // once the runs are gone.
    m_loader = std::make_unique<FileLoader>(m_platform, [ready = m_loaderReady.Sender()] { ready.Post({}); });
}

CLoadingRuns::~CLoadingRuns()
{
    m_loaderReady.Close();
    // A window destroyed without closing: stop the run and wait a little for it.
    m_loader->Stop();
    if (m_loader->Active() && !m_loader->WaitForEnd(std::chrono::milliseconds(500))) {
        m_platform.Abandon();
        if (!m_loader->WaitForEnd(CTarnDlg::kCloseWait))
            (void)m_loader.release(); // still inside a file: never joined, never freed under it
    }
}

bool CLoadingRuns::StopForClose(std::chrono::milliseconds wait)
{
    m_pending.reset();
    // A run still going is stopped; it ends at its next file.
    m_loader->Stop();
    if (!m_loader->Active() || m_loader->WaitForEnd(wait))
        return true;
    m_platform.Abandon();
    return m_loader->WaitForEnd(std::chrono::milliseconds(500));
}

bool CLoadingRuns::Active() const { return m_loader->Active() || m_run.has_value(); }

void CLoadingRuns::Start(Run run)
{
    if (m_window.m_state == CTarnDlg::State::Closing)
        return;
    m_window.LeaveLoadingState();
    m_loader->Stop();
    if (Active()) {
        // The run still going ends at its next file; this one follows it.
        m_pending = std::move(run);
        return;
    }
    BeginRun(std::move(run));
}

void CLoadingRuns::BeginRun(Run run)
{
    run.request.extensions = m_window.m_scanExtensions;
    if (!m_window.m_store.settings.SameAsSrc)
        run.request.outputFolder = m_window.m_store.settings.DesDir;
    const bool drop = run.request.kind == LoadKind::DroppedPaths;
    if (drop) {
        m_processing->show();
    } else {
        m_window.m_list->SetRedraw(false);
    }
    BeginLoadingState();
    if (!drop)
        m_window.setWindowTitle(QString::fromLatin1(CTarnDlg::kLoadingCaption));
    m_run = run;
    m_loader->Start(std::move(run.request));
}

void CLoadingRuns::BeginLoadingState()
{
    m_processing->CentreOver(&m_window);
    m_processing->setWindowTitle(QString());
    // Disabling the tree moves the focus away from it; it comes back after.
    // The window's own focus widget, which exists while the window is not yet
    // (or no longer) active.
    m_focusBeforeRun = m_window.focusWidget();
    m_window.m_tree->setEnabled(false);
    m_processing->StartShowTimer();
    // The launcher entry is the batch's while one runs.
    if (!m_window.Converting())
        m_window.m_taskbar->SetProgressState(TaskbarState::Indeterminate);
    m_window.m_state = CTarnDlg::State::Loading;
    m_window.m_files->SetBusy(true);
    m_window.m_files->SetLoading(true);
}

void CLoadingRuns::EndLoadingState()
{
    m_window.LeaveLoadingState();
    m_window.m_files->SetBusy(false);
    m_window.m_files->SetLoading(false);
    m_processing->StopShowTimer();
    m_processing->hide();
    if (!m_window.Converting())
        m_window.m_taskbar->SetProgressState(TaskbarState::None);
    m_window.m_tree->setEnabled(true);
    // The keys go on walking the tree after a folder was chosen in it.
    if (m_focusBeforeRun && m_focusBeforeRun->isEnabled() && m_focusBeforeRun->isVisible())
        m_focusBeforeRun->setFocus();
    m_focusBeforeRun = nullptr;
    m_window.m_files->StartSummaryTimer();
}

void CLoadingRuns::Cancel()
{
    if (!m_run)
        return;
    m_window.m_list->SetListBusy(true);
    m_window.LeaveLoadingState();
    m_loader->Stop();
}

int CLoadingRuns::IconIndexFor(const std::string& path)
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
    m_window.m_list->Model()->SetImages(m_icons);
    const int index = int(m_icons.size()) - 1;
    m_iconIndex[ext] = index;
    return index;
}

void CLoadingRuns::ClearForListing()
{
    m_window.m_list->DeleteRows(ROW_ANY);
    m_window.m_list->SetRedraw(true);
    m_window.m_list->viewport()->repaint();
    m_window.m_list->SetRedraw(false);
    m_window.SetPane(0, QStringLiteral("No file"), QStringLiteral("No file"));
    m_window.m_files->Totals() = FileTotals{};
}

void CLoadingRuns::OnLoaderOutput()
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
        FileTotals& totals = m_window.m_files->Totals();
        totals.fileCount += out.totals.fileCount;
        totals.totalMB += out.totals.totalMB;
        totals.totalSeconds += out.totals.totalSeconds;
        const int first = m_window.m_list->RowCount();
        std::vector<int> images;
        images.reserve(out.rows.size());
        for (const FileRow& row : out.rows)
            images.push_back(IconIndexFor(row.FilePath()));
        m_window.m_files->AppendFileRows(std::move(out.rows));
        for (size_t i = 0; i < images.size(); ++i)
            m_window.m_list->Model()->Entry(first + int(i)).look.image = images[i];
    }
    if (out.ended)
        FinishRun(out);
}

void CLoadingRuns::FinishRun(const LoadOutput& out)
{
    const Run run = *m_run;
    const bool drop = run.request.kind == LoadKind::DroppedPaths;
    if (run.request.kind == LoadKind::TreeFolder && !run.started) {
        // Not a folder (any more): nothing was touched.
        m_window.m_list->SetRedraw(true);
        EndLoadingState();
        m_window.setWindowTitle(AppTitle());
    } else {
        m_processing->hide();
        m_window.m_files->ShowListSummary();
        m_window.m_files->SetPane(CFileList::kSelectionPane, QStringLiteral(" No file selected"),
                                  QStringLiteral("No file selected"));
        if (out.failed) {
            QMessageBox box(QMessageBox::Critical, AppTitle(), QStringLiteral("An Error Occurred While Loading Files!"),
                            QMessageBox::Ok, &m_window);
            box.exec();
        }
        if (drop) {
            // Dropped files stay at the end in drop order.
            m_window.m_list->RecolorRows(false);
            m_window.m_list->SetListBusy(false); // a cancelled drop must not leave drops and Convert refused
        } else {
            m_window.m_list->SortRange(0, m_window.m_list->RowCount() - 1, true);
        }
        m_window.SetSortImages();
        EndLoadingState();
        m_window.setWindowTitle(AppTitle());
        // Rows that stay highlighted (added files are) are what the pane tells of.
        if (m_window.m_list->FindNextRow(ROW_SELECTED, -1) >= 0)
            m_window.m_files->RefreshSelectionSummary();
    }
    m_run.reset();
    emit m_window.loadingFinished();
    if (m_pending && m_window.m_state != CTarnDlg::State::Closing) {
        Run next = std::move(*m_pending);
        m_pending.reset();
        BeginRun(std::move(next));
    }
}
