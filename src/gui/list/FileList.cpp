/*
 * Carries out the file list's commands over a CReportCtrl: opening, renaming, moving, selecting
 * and removing rows, deleting files, and keeping two status panes current. Rows are found through
 * the control's selection states and removed through RemoveRows, which ends edits and batches
 * notifications. Commands that change many rows set m_busy so the control's selection signals do
 * not each recompute the selection summary; one refresh follows at the end. Commands that change
 * the list first pass RefuseWhileLoading, which can end them. Pane texts go out through
 * paneChanged, so the window decides where they appear.
 */
#include "gui/list/FileList.h"

#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "base/Files.h"
#include "filelist/FileListOps.h"
#include "filelist/ListSummary.h"
#include "gui/DesktopServices.h"
#include "gui/list/ReportCtrl.h"
#include "gui/widgets/AppIcon.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Runs a modal box and returns the button pressed. The details go in the informative text, and a
// default button is set only when one is given.
int AskBox(QMessageBox::Icon icon, const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
           const QString& details = {}, QMessageBox::StandardButton byDefault = QMessageBox::NoButton)
{
    QMessageBox box(icon, caption, text, buttons);
    if (!details.isEmpty())
        box.setInformativeText(details);
    if (byDefault != QMessageBox::NoButton)
        box.setDefaultButton(byDefault);
    return box.exec();
}

// The files a question is about, one a line; past ten, how many more.
QString NamesOf(const std::vector<std::string>& paths)
{
    QStringList lines;
    for (size_t i = 0; i < paths.size() && i < 10; ++i)
        lines << Q(paths[i]);
    if (paths.size() > 10)
        lines << QStringLiteral("and %1 more").arg(paths.size() - 10);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

CFileList::CFileList(CReportCtrl* list, QObject* parent)
    : QObject(parent), m_list(list), m_summaryTimer(new QTimer(this))
{
    // Single-shot: calls to StartSummaryTimer within 100 ms restart it, so the list summary is
    // shown once, after the last call.
    m_summaryTimer->setSingleShot(true);
    m_summaryTimer->setInterval(100);
    connect(m_summaryTimer, &QTimer::timeout, this, &CFileList::ShowListSummary);
    connect(list, &CReportCtrl::cellEdited, this, &CFileList::OnCellEdited);
    connect(list, &CReportCtrl::dragEnded, this, &CFileList::OnDragEnded);
    // Changes to the selection, to the current row and to cell data all lead to OnRowsChanged.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CFileList::OnRowsChanged);
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, &CFileList::OnRowsChanged);
    connect(list->Model(), &QAbstractItemModel::dataChanged, this, &CFileList::OnRowsChanged);
    list->AllowEditing(true);
    list->AddEditableColumn(kColName);
    list->EnableEmptyHint(true);
}

ListEntry CFileList::ToListEntry(FileRow row)
{
    ListEntry e;
    // An unreadable file's type cell is drawn in red.
    if (row.info.unreadable)
        e.look.text.Set(kColType, qRgb(255, 0, 0));
    e.file = std::move(row);
    return e;
}

void CFileList::AppendFileRows(std::vector<FileRow> rows)
{
    std::vector<ListEntry> out;
    out.reserve(rows.size());
    for (FileRow& row : rows)
        out.push_back(ToListEntry(std::move(row)));
    m_list->AppendRows(std::move(out));
}

// The totals live in the model's rows; callers such as ReadFileEntry and RemoveAll change them
// through this reference.
FileTotals& CFileList::Totals() { return m_list->Model()->Rows().Totals(); }

const std::string& CFileList::RowPath(int row) const { return m_list->File(row).path; }

int CFileList::FirstSelected() const { return m_list->FindNextRow(ROW_SELECTED, -1); }

// --- Status texts -------------------------------------------------------------

void CFileList::SetPane(int pane, const QString& text, const QString& tip)
{
    // Kept so that a later update can reuse the last text or tip, as RefreshSelectionSummary does
    // with the tip.
    m_paneText[size_t(pane)] = text;
    m_paneTip[size_t(pane)] = tip;
    emit paneChanged(pane, text, tip);
}

void CFileList::ShowListSummary()
{
    const QString text = Q(ListSummaryText(Totals()));
    SetPane(kListPane, text, text);
}

void CFileList::RefreshSelectionSummary()
{
    std::vector<int> rows;
    // FindNextRow from -1 gives the first selected row, each later call gives the next one, and -1
    // ends the loop.
    for (int row = FirstSelected(); row >= 0; row = m_list->FindNextRow(ROW_SELECTED, row))
        rows.push_back(row);
    const SelectionTotals selection = m_list->Model()->Rows().Sum(rows);
    // Only the text: the tooltip keeps what it had.
    SetPane(kSelectionPane, Q(SelectionSummaryText(selection)), m_paneTip[kSelectionPane]);
}

void CFileList::RefreshListSummary()
{
    const QString text = Q(ListSummaryText(Totals()));
    m_list->RecolorRows(false);
    SetPane(kListPane, text, text);
    RefreshSelectionSummary();
}

void CFileList::StartSummaryTimer() { m_summaryTimer->start(); }

void CFileList::OnRowsChanged()
{
    // Skipped while a command is busy, while m_loading is set, or while the control reports itself
    // busy. Busy commands refresh once when they are done.
    if (!m_busy && !m_loading && !m_list->ListBusy())
        RefreshSelectionSummary();
}

// --- Rows -------------------------------------------------------------------

void CFileList::RemoveRows(std::vector<int> rows)
{
    // Sorted and made unique so that runs can be found and no row is removed twice.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the end, in runs of neighbouring rows: one notification per run.
    for (size_t end = rows.size(); end > 0;) {
        // For example, rows 2, 3, 4 and 7 go first as 7 alone, then as 2 to 4 in one run of three.
        // Working from the end keeps the lower indices valid.
        size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        // An open edit is ended before the rows under it can shift or vanish. The argument is
        // whether the edited row lies outside the run about to go.
        if (m_list->IsEditing())
            m_list->FinishCellEdit(m_list->EditRow() < rows[begin] || m_list->EditRow() > rows[end - 1]);
        m_list->Model()->RemoveRowsAt(rows[begin], int(end - begin), true);
        end = begin;
    }
}

void CFileList::Open()
{
    const int row = FirstSelected();
    if (row < 0)
        return;
    const std::string path = RowPath(row);
    // Only an existing file is handed to the desktop; a missing one leads to the offer to remove
    // its row.
    if (PathExists(path)) {
        // Told once the desktop has answered; the window goes on meanwhile.
        OpenUrlThen(QUrl::fromLocalFile(Q(path)), [path] {
            // Runs on the UI thread once the desktop reports that nothing can open the file; the
            // file is then shown in its folder instead.
            AskBox(QMessageBox::Warning, AppTitle(),
                   QStringLiteral("There is no application associated with the given file name extension."),
                   QMessageBox::Ok);
            ShowInFolder(Q(path));
        });
        return;
    }
    // Refused before asking: a confirmed command is never dropped.
    if (RefuseWhileLoading())
        return;
    if (AskBox(QMessageBox::Warning, AppTitle(), QStringLiteral("File NOT Found!  Remove It from the List?"),
               QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    m_busy = true;
    RemoveRows({row});
    m_busy = false;
}

void CFileList::OpenContainingFolder()
{
    const int row = FirstSelected();
    if (row >= 0)
        ShowInFolder(Q(RowPath(row)));
}

void CFileList::RenameFile()
{
    const int row = FirstSelected();
    if (row < 0 || RefuseWhileLoading())
        return;
    // The old name is saved so that OnCellEdited can rename from it and put it back on failure.
    m_list->SetEditOriginalText(m_list->CellText(row, kColName));
    m_list->BeginCellEdit(row, kColName);
}

void CFileList::OnCellEdited(int row, int column)
{
    if (column != kColName)
        return;
    // The path column's text is joined straight to the names, with no separator added.
    const std::string folder = m_list->CellText(row, kColPath);
    const std::string oldName = m_list->EditOriginalText();
    const std::string newName = m_list->CellText(row, kColName);
    // A name is a name: nothing that would move the file to another folder.
    const bool plainName = !newName.empty() && newName.find('/') == std::string::npos && newName != "." &&
                           newName != "..";
    // Success ends here. Any other case, a bad name, a rename during loading or a failed rename,
    // shows the box and puts the old name back.
    if (!m_loading && plainName && RenameNoReplace(folder + oldName, folder + newName) == 0)
        return;
    AskBox(QMessageBox::NoIcon, AppTitle(), QStringLiteral("Fail to Rename File!"), QMessageBox::Ok);
    m_list->SetCellText(row, kColName, oldName);
}

void CFileList::Properties()
{
    const int row = FirstSelected();
    if (row >= 0)
        ShowProperties(Q(RowPath(row)));
}

void CFileList::SelectAll()
{
    // Each row's state change emits selection signals; m_busy mutes them and a single refresh
    // follows.
    m_busy = true;
    m_list->SetStatesOfRows(ROW_ANY, ROW_SELECTED);
    m_busy = false;
    RefreshSelectionSummary();
}

void CFileList::SelectNone()
{
    m_busy = true;
    m_list->SetStatesOfRows(ROW_ANY, ROW_UNSELECTED);
    m_busy = false;
    RefreshSelectionSummary();
}

void CFileList::ReverseSelect()
{
    m_busy = true;
    m_list->InvertSelection();
    m_busy = false;
    RefreshSelectionSummary();
}

void CFileList::SelectFailed()
{
    m_busy = true;
    m_list->SetStatesOfRows(ROW_ANY, ROW_UNSELECTED);
    int first = -1;
    for (int row = 0; row < m_list->RowCount(); ++row) {
        if (m_list->File(row).status != FileResult::Failed)
            continue;
        // Only the first failed row also takes focus, and it is the one scrolled to.
        m_list->SetRowStates(row, first < 0 ? ROW_SELECTED | ROW_FOCUSED : ROW_SELECTED);
        if (first < 0)
            first = row;
    }
    if (first >= 0)
        m_list->scrollTo(m_list->Model()->index(first, 0));
    m_busy = false;
    RefreshSelectionSummary();
}

void CFileList::SelectNext()
{
    if (m_list->RowCount() == 0)
        return;
    m_busy = true;
    const int selected = m_list->CountRows(ROW_SELECTED);
    int target = 0;
    // With one selected row, the next row becomes the only selection, wrapping after the last;
    // with none or several selected, row 0 does. For example, with 5 rows and row 4 selected,
    // (4+1) % 5 = 0.
    if (selected == 1) {
        const int row = FirstSelected();
        m_list->SetRowStates(row, ROW_UNSELECTED | ROW_UNFOCUSED);
        target = (row + 1) % m_list->RowCount();
    } else if (selected > 1) {
        m_list->SetStatesOfRows(ROW_ANY, ROW_UNSELECTED);
    }
    m_list->SetRowStates(target, ROW_SELECTED | ROW_FOCUSED);
    m_list->scrollTo(m_list->Model()->index(target, 0));
    m_busy = false;
    RefreshSelectionSummary();
}

void CFileList::MoveFirstSelected(int destination)
{
    const int row = FirstSelected();
    if (row < 0 || RefuseWhileLoading())
        return;
    // Destinations outside the row range reach MoveRow too. MoveToTop and MoveUp on row 0 give -1,
    // MoveToBottom gives INT_MAX, and MoveDown on the last row gives the row count.
    m_list->MoveRow(row, destination);
    m_list->RecolorRows(true);
}

void CFileList::MoveUp()
{
    const int row = FirstSelected();
    if (row >= 0)
        MoveFirstSelected(row - 1);
}

void CFileList::MoveDown()
{
    const int row = FirstSelected();
    if (row >= 0)
        MoveFirstSelected(row + 1);
}

void CFileList::MoveToTop() { MoveFirstSelected(-1); }

void CFileList::MoveToBottom() { MoveFirstSelected(INT_MAX); }

void CFileList::RemoveSelected()
{
    if (RefuseWhileLoading())
        return;
    m_busy = true;
    m_list->SetRedraw(false);
    std::vector<int> rows;
    for (int row = FirstSelected(); row >= 0; row = m_list->FindNextRow(ROW_SELECTED, row))
        rows.push_back(row);
    RemoveRows(std::move(rows));
    RefreshListSummary();
    m_list->SetRedraw(true);
    m_busy = false;
}

void CFileList::RemoveAll()
{
    if (RefuseWhileLoading())
        return;
    m_busy = true;
    m_list->SetRedraw(false);
    // Each row is taken out of the totals before DeleteRows removes every row at once.
    for (int row = 0; row < m_list->RowCount(); ++row)
        SubtractRow(Totals(), m_list->GetRowData(row));
    m_list->DeleteRows(ROW_ANY);
    RefreshListSummary();
    m_list->SetRedraw(true);
    m_busy = false;
}

void CFileList::RemoveDead()
{
    if (RefuseWhileLoading())
        return;
    m_busy = true;
    m_list->SetRedraw(false);
    RemoveRows(m_list->Model()->Rows().DeadRows());
    RefreshListSummary();
    m_busy = false;
}

void CFileList::RemoveDuplicates()
{
    if (RefuseWhileLoading())
        return;
    m_busy = true;
    m_list->SetRedraw(false);
    RemoveRows(m_list->Model()->Rows().DuplicateRows());
    RefreshListSummary();
    m_busy = false;
}

void CFileList::DeleteFiles()
{
    // This check comes first, so an empty selection only gets a hint and never reaches
    // RefuseWhileLoading.
    if (FirstSelected() < 0) {
        AskBox(QMessageBox::Warning, QStringLiteral("Confirmation"), QStringLiteral("Please select ONE file First!"),
               QMessageBox::Ok);
        return;
    }
    // Refused before asking: a confirmed command is never dropped.
    if (RefuseWhileLoading())
        return;
    std::vector<int> rows;
    std::vector<std::string> paths;
    for (int row = FirstSelected(); row >= 0; row = m_list->FindNextRow(ROW_SELECTED, row)) {
        rows.push_back(row);
        paths.push_back(RowPath(row));
    }
    // It cannot be undone: the question names the files and defaults to No.
    if (AskBox(QMessageBox::Warning, QStringLiteral("Confirmation"),
               QStringLiteral("Permanently Delete the File(s), Are You Sure?"), QMessageBox::Yes | QMessageBox::No,
               NamesOf(paths), QMessageBox::No) != QMessageBox::Yes)
        return;
    // Deleted at once, not into the trash. A file that will not go keeps
    // its row, and the user is told which and why.
    std::vector<int> gone;
    std::vector<std::string> failed;
    for (size_t i = 0; i < paths.size(); ++i) {
        // A path that is already missing counts as gone. Otherwise the row goes only when unlink
        // succeeds, and errno's text is kept for the report.
        if (!EntryExists(paths[i]) || ::unlink(paths[i].c_str()) == 0)
            gone.push_back(rows[i]);
        else
            failed.push_back(paths[i] + ": " + std::strerror(errno));
    }
    m_busy = true;
    m_list->SetRedraw(false);
    // The rows go in one pass after every file has been tried, and the failure box comes only
    // after the list is redrawn.
    RemoveRows(std::move(gone));
    RefreshListSummary();
    m_list->SetRedraw(true);
    m_busy = false;
    if (!failed.empty())
        AskBox(QMessageBox::Warning, AppTitle(), QStringLiteral("Could not delete these files:"), QMessageBox::Ok,
               NamesOf(failed));
}

void CFileList::OnDragEnded(Qt::DropAction action)
{
    // Only a drag that the target reported as ignored is checked, and never while loading.
    if (action != Qt::IgnoreAction || m_loading)
        return;
    // A target that moved the files away: their rows go.
    std::vector<int> gone;
    for (int row = FirstSelected(); row >= 0; row = m_list->FindNextRow(ROW_SELECTED, row))
        if (!EntryExists(RowPath(row)))
            gone.push_back(row);
    RemoveRows(std::move(gone));
}
