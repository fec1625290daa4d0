#pragma once
// The file list of the main window: the report list with its running totals,
// the two status texts that sum it up, and the commands of the Edit menu and
// the list's popup.

#include <QObject>
#include <QString>
#include <array>
#include <vector>

#include "filelist/FileListModel.h"

class CReportCtrl;
class QTimer;

class CFileList : public QObject {
    Q_OBJECT
public:
    // Panes of the status bar this list fills.
    enum Pane { kListPane = 0, kSelectionPane = 1 };

    explicit CFileList(CReportCtrl* list, QObject* parent = nullptr);

    CReportCtrl* List() const { return m_list; }
    FileTotals& Totals();

    // Rows a loader has read: appended in one go, their Type cell red when
    // unreadable; the totals are the loader's (FillFileEntry keeps them).
    void AppendFileRows(std::vector<FileRow> rows);
    static ListEntry ToListEntry(FileRow row);
    // The file behind a row: its Path cell followed by its Name cell.
    const std::string& RowPath(int row) const;

    // While set, the list's per-row change notifications leave the selection
    // text alone (a command or a run changes many rows).
    bool Busy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }
    // While a loading run fills rows, commands that move, remove or rename
    // rows are refused: none may touch the row being filled.
    bool Loading() const { return m_loading; }
    void SetLoading(bool loading) { m_loading = loading; }

    QString PaneText(int pane) const { return m_paneText[size_t(pane)]; }
    QString PaneTip(int pane) const { return m_paneTip[size_t(pane)]; }
    void SetPane(int pane, const QString& text, const QString& tip);
    void ShowListSummary();
    void RefreshSelectionSummary();
    void RefreshListSummary();
    // Once, 100 ms from now: ShowListSummary (after a loading run).
    void StartSummaryTimer();

    // The commands.
    void Open();
    void OpenContainingFolder();
    void RenameFile();
    void Properties();
    void SelectAll();
    void SelectNone();
    void ReverseSelect();
    // Selects the rows whose last conversion failed, and only those.
    void SelectFailed();
    void SelectNext();
    void MoveUp();
    void MoveDown();
    void MoveToTop();
    void MoveToBottom();
    void RemoveSelected();
    void RemoveDead();
    void RemoveDuplicates();
    void RemoveAll();
    void DeleteFiles();

signals:
    void paneChanged(int pane, const QString& text, const QString& tip);

private:
    int FirstSelected() const;
    bool RefuseWhileLoading() const { return m_loading; }
    // Takes the rows out, and their shares out of the totals.
    void RemoveRows(std::vector<int> rows);
    void MoveFirstSelected(int destination);
    void OnCellEdited(int row, int column);
    void OnDragEnded(Qt::DropAction action);
    void OnRowsChanged();

    CReportCtrl* m_list;
    bool m_busy = false;
    bool m_loading = false;
    std::array<QString, 2> m_paneText, m_paneTip;
    QTimer* m_summaryTimer;
};
