#pragma once
// The report-style list of the main window: rows with a record and coloured
// cells, sorting by up to six columns, hiding and showing columns from the
// header's popup, in-place editing, row-state filters, moving rows, and a
// hint painted while the list is empty.

#include <QByteArray>
#include <QIcon>
#include <QTableView>
#include <QUrl>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/list/ReportModel.h"

class QLineEdit;
class QMenu;
class QTimer;

// Row states, to describe a row and as filters.
enum RowState : int {
    ROW_ANY = 1,
    ROW_SELECTED = 2,
    ROW_UNSELECTED = 4,
    ROW_CHECKED = 8,
    ROW_UNCHECKED = 16,
    ROW_FOCUSED = 32,
    ROW_UNFOCUSED = 64,
};

using ColumnSortInfo = SortKey;

struct ColumnShowInfo {
    bool visible = true;
    int width = 0;     // remembered while hidden
    int position = -1; // remembered place
};

class CReportCtrl : public QTableView {
    Q_OBJECT
public:
    static constexpr int kMaxSortKeys = 6;

    explicit CReportCtrl(QWidget* parent = nullptr);
    ~CReportCtrl() override;

    ReportModel* Model() const { return m_model; }
    int RowCount() const { return m_model->rowCount(); }

    // Rows (0-based). Every change of rows, cells or columns first ends an
    // active edit, keeping its text, unless said otherwise.
    // Many rows at once, at the end: one notification, one repaint.
    void AppendRows(std::vector<ListEntry> rows);
    // An edit on this row is discarded; one on another row ends keeping its text.
    bool DeleteRow(int row, bool selectNext = false);
    int DeleteRows(int filter);
    const FileRow& File(int row) const { return m_model->Entry(row).file; }
    AudioFileInfo& GetRowData(int row) { return m_model->Entry(row).file.info; }
    const AudioFileInfo& GetRowData(int row) const { return m_model->Entry(row).file.info; }

    // The cells are the row's: the Name cell renames the row's file (its
    // path), a tag cell sets the record's text; the others are made from
    // the record and cannot be set.
    void SetCellText(int row, int column, const std::string& text);
    std::string CellText(int row, int column) const { return ::CellText(File(row), column); }
    void SetCellImage(int row, int column, int image);
    int GetCellImage(int row, int column) const;
    // One cell; a whole row (column -1), a whole column (row -1) or all
    // (both -1). kDefaultCellColour is the system's own.
    void SetCellTextColor(int row, int column, QRgb colour, bool redraw = true);
    void SetCellBackColor(int row, int column, QRgb colour, bool redraw = true);

    int RowStates(int row) const;
    void SetRowStates(int row, int flags);
    int SetStatesOfRows(int filter, int flags);
    void InvertSelection();
    int CountRows(int filter) const;
    int FindNextRow(int filter, int after) const;
    // Moves a row with everything it carries; the new index, or -1.
    int MoveRow(int row, int destination);

    // Sorting by the sort keys.
    void SortRange(int first, int last, bool tint);
    void RecolorRows(bool tint);
    const std::vector<ColumnSortInfo>& SortKeys() const { return m_sortKeys; }
    void SetSortKeys(std::vector<ColumnSortInfo> keys);
    // What a click on a heading does.
    void OnHeaderClick(int column);
    // Set while the rows are being rewritten by a sort, and by a cancelled
    // loading run until its end; drops and Convert keep away meanwhile.
    bool ListBusy() const { return m_listBusy; }
    void SetListBusy(bool busy) { m_listBusy = busy; }
    // The background colours the list paints with.
    static QRgb UnreadableColour() { return qRgb(255, 225, 241); }
    static QRgb RowColour(bool odd, bool sortColumn);

    // Columns.
    void ShowColumn(int column, bool show);
    bool IsColumnShown(int column) const { return m_columns[size_t(column)].visible; }
    // Refused (false) for a hidden column.
    bool SetColumnWidth(int column, int width);
    int ColumnWidth(int column) const;
    void AutoSizeColumn(int column, bool useHeading);
    void ScrollToColumn(int column, bool partly);
    void SetHeaderImage(int column, const QIcon& image, bool left = false);
    void EnableHeaderSort(bool on);
    // The header's popup: one entry per column, ticked while shown.
    QMenu* CreateColumnMenu(QWidget* parent);

    // In-place editing.
    void AllowEditing(bool on);
    void AddEditableColumn(int column);
    bool BeginCellEdit(int row, int column);
    bool FinishCellEdit(bool keep);
    bool IsEditing() const { return m_editRow >= 0; }
    int EditRow() const { return m_editRow; }
    int EditColumn() const { return m_editColumn; }
    QLineEdit* EditBox() const { return m_edit; }
    const std::string& EditOriginalText() const { return m_originalText; }
    void SetEditOriginalText(const std::string& text) { m_originalText = text; }

    // The hint painted while the list is empty.
    void EnableEmptyHint(bool on);
    static QString EmptyHintText(uint64_t millisecondsSinceStart);

    // The layout kept in the profile store: "Column" and "SortEx".
    QByteArray ColumnBytes() const;
    void SetColumnsFromBytes(const QByteArray& bytes);
    QByteArray SortBytes() const;
    void SetSortFromBytes(const QByteArray& bytes);

    // Switches repainting off and on around many changes.
    void SetRedraw(bool on);

    // The private format that marks drags out of this list.
    static QString PrivateDragFormat();

signals:
    // After every sort: the primary key.
    void sortFinished(int column, bool ascending);
    // An in-place edit ended keeping a text that differs from the cell's.
    void cellEdited(int row, int column);
    // Files from elsewhere dropped on the list (never the list's own rows).
    void filesDropped(const QList<QUrl>& urls);
    // A drag of rows out of the list has ended with this action.
    void dragEnded(Qt::DropAction action);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sets a cell's text in the row without ending an edit or repainting.
    bool StoreCellText(int row, int column, const std::string& text);
    bool Matches(int row, int filter) const;
    void SelectOnly(int row);
    void OnSectionMoved(int logical, int oldVisual, int newVisual);
    void ToggleColumn(int column);
    void EndEditOnScroll();
    bool EditKey(QKeyEvent* event);
    void MoveEditToColumn(int step);
    void MoveEditToRow(int step);
    template <class F>
    void ForCells(int row, int column, F f);

    ReportModel* m_model;
    std::vector<ColumnSortInfo> m_sortKeys{{0, 1}};
    std::vector<ColumnShowInfo> m_columns;
    std::vector<int> m_editableColumns;
    bool m_editingAllowed = false;
    QLineEdit* m_edit = nullptr;
    int m_editRow = -1, m_editColumn = -1;
    std::string m_originalText;
    bool m_emptyHint = false;
    QTimer* m_hintTimer = nullptr;
    QTimer* m_editTimer = nullptr; // starts an edit once a double click can no longer come
    int m_pendingEditRow = -1, m_pendingEditColumn = -1;
    bool m_listBusy = false;
    bool m_headerSort = true;
    bool m_startingEdit = false;
};
