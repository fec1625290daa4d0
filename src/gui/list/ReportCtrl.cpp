/*
 * A table view over ReportModel shows the file list as a report, with whole-row selection, movable
 * and hideable columns, multi-key sorting from header clicks, per-cell colours and an image in
 * column 0. Row commands take a filter of ROW_* flags that Matches tests against RowStates, which
 * are read from the selection model rather than stored. Most row and cell changes first end any
 * cell edit through FinishCellEdit. A click on a row that is already selected and current, in an
 * editable column, arms m_editTimer, and the edit begins only if no double click comes within the
 * double-click interval. Drags carry the files' URLs plus a private format so that the list
 * refuses its own rows, and accepted drops leave through filesDropped. While the list is empty and
 * the hint is on, a tip is painted that changes every 6 seconds.
 */
#include "gui/list/ReportCtrl.h"

#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/Strings.h"
#include "filelist/FileColumns.h"
#include "gui/list/ReportHeader.h"

namespace {

uint64_t MillisecondsSinceStart()
{
    using namespace std::chrono;
    // The steady clock's epoch does not matter here, because the value only picks a hint text and
    // just has to advance.
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

CReportCtrl::CReportCtrl(QWidget* parent) : QTableView(parent), m_model(new ReportModel(this))
{
    auto* header = new ReportHeader(this);
    setHorizontalHeader(header);
    setModel(m_model);
    m_columns.resize(kColumnCount);
    for (int c = 0; c < kColumnCount; ++c) {
        // Default widths are stored in m_columns as well, so a column hidden below remembers them.
        m_columns[size_t(c)].width = FileColumnDefs()[size_t(c)].defaultWidth;
        setColumnWidth(c, m_columns[size_t(c)].width);
    }

    // Report style: whole rows, no grid, one line per row.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of one font line plus 4 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionClicked, this, &CReportCtrl::OnHeaderClick);
    connect(header, &QHeaderView::sectionMoved, this, &CReportCtrl::OnSectionMoved);
    connect(header, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Only a click on the header opens the menu.
        if (!horizontalHeader()->rect().contains(pos))
            return;
        // The menu is built anew for each request so its check marks match the current visibility,
        // and it is deleted once exec returns.
        QMenu* menu = CreateColumnMenu(this);
        menu->exec(horizontalHeader()->mapToGlobal(pos));
        delete menu;
    });

    m_hintTimer = new QTimer(this);
    // The 6000 ms period matches the slot length in EmptyHintText, so each tick can repaint a new
    // tip while the list is empty.
    m_hintTimer->setInterval(6000);
    connect(m_hintTimer, &QTimer::timeout, this, [this] {
        if (m_emptyHint && RowCount() == 0)
            viewport()->update();
    });
    m_editTimer = new QTimer(this);
    m_editTimer->setSingleShot(true);
    connect(m_editTimer, &QTimer::timeout, this, [this] {
        // The row is checked again because rows may have been removed while the timer ran. The
        // pending cell is cleared either way.
        if (m_pendingEditRow >= 0 && m_pendingEditRow < RowCount())
            BeginCellEdit(m_pendingEditRow, m_pendingEditColumn);
        m_pendingEditRow = m_pendingEditColumn = -1;
    });
    // Gains are for those who look for them: shown from the header's menu.
    ShowColumn(kColTrackGain, false);
    ShowColumn(kColAlbumGain, false);
    // Statuses come with the first conversion.
    ShowColumn(kColStatus, false);
}

CReportCtrl::~CReportCtrl() = default;

// --- Rows -------------------------------------------------------------------

void CReportCtrl::AppendRows(std::vector<ListEntry> rows)
{
    FinishCellEdit(true);
    m_model->InsertRows(RowCount(), std::move(rows));
}

bool CReportCtrl::DeleteRow(int row, bool selectNext)
{
    if (row < 0 || row >= RowCount())
        return false;
    // A running edit is ended with false only when its own row is the one being removed.
    if (IsEditing())
        FinishCellEdit(m_editRow != row);
    // The next row is selected before the removal, so it ends up at index row. Deleting row 4 of
    // 10 leaves the old row 5 selected as row 4.
    if (selectNext && row + 1 < RowCount())
        SetRowStates(row + 1, ROW_SELECTED);
    m_model->RemoveRowsAt(row, 1);
    return true;
}

int CReportCtrl::DeleteRows(int filter)
{
    FinishCellEdit(false);
    const int count = RowCount();
    // ROW_ANY clears the model in one step and returns the count from before.
    if (filter & ROW_ANY) {
        m_model->Clear();
        return count;
    }
    SetRedraw(false);
    int deleted = 0;
    // From the end, in runs of neighbouring rows.
    for (int row = count - 1; row >= 0;) {
        if (!Matches(row, filter)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && Matches(first - 1, filter))
            --first;
        m_model->RemoveRowsAt(first, row - first + 1);
        deleted += row - first + 1;
        row = first - 1;
    }
    SetRedraw(true);
    return deleted;
}

// --- Cells ------------------------------------------------------------------

bool CReportCtrl::StoreCellText(int row, int column, const std::string& text)
{
    FileRow& file = m_model->Entry(row).file;
    // The Name column replaces only the file name and keeps the folder. Columns kColArtist to
    // kColComment map by offset into kTagFields. Any other column stores nothing and returns
    // false.
    if (column == kColName) {
        file.path = file.Folder() + text;
        return true;
    }
    if (column >= kColArtist && column <= kColComment) {
        FieldText(file.info.tags, kTagFields[size_t(column - kColArtist)]) = text;
        return true;
    }
    return false;
}

void CReportCtrl::SetCellText(int row, int column, const std::string& text)
{
    FinishCellEdit(true);
    // The model is told of a change only when the text was actually stored.
    if (StoreCellText(row, column, text))
        m_model->RowsChanged(row, row, column, column);
}

void CReportCtrl::SetCellImage(int row, int column, int image)
{
    if (column != 0)
        return; // only the Name cell carries an image
    m_model->Entry(row).look.image = image;
    m_model->RowsChanged(row, row, 0, 0);
}

int CReportCtrl::GetCellImage(int row, int column) const { return column == 0 ? m_model->Entry(row).look.image : -1; }

template <class F>
void CReportCtrl::ForCells(int row, int column, F f)
{
    // A negative row means every row, and a column outside 0 to kColumnCount-1 reaches the lambda
    // as -1.
    const int firstRow = row < 0 ? 0 : row, lastRow = row < 0 ? RowCount() - 1 : row;
    for (int r = firstRow; r <= lastRow; ++r)
        f(m_model->Entry(r).look, column < 0 || column >= kColumnCount ? -1 : column);
}

void CReportCtrl::SetCellTextColor(int row, int column, QRgb colour, bool redraw)
{
    ForCells(row, column, [colour](RowLook& look, int c) { look.text.Set(c, colour); });
    // With redraw false, a caller can colour many cells and update the view once.
    if (redraw)
        viewport()->update();
}

void CReportCtrl::SetCellBackColor(int row, int column, QRgb colour, bool redraw)
{
    ForCells(row, column, [colour](RowLook& look, int c) { look.back.Set(c, colour); });
    if (redraw)
        viewport()->update();
}

// --- Row states -------------------------------------------------------------

int CReportCtrl::RowStates(int row) const
{
    int flags = ROW_UNCHECKED; // the list has no check boxes
    // Each call returns exactly one flag of each pair: checked or unchecked, selected or
    // unselected, focused or unfocused.
    flags |= selectionModel()->isRowSelected(row, {}) ? ROW_SELECTED : ROW_UNSELECTED;
    flags |= currentIndex().isValid() && currentIndex().row() == row ? ROW_FOCUSED : ROW_UNFOCUSED;
    return flags;
}

bool CReportCtrl::Matches(int row, int filter) const
{
    // ROW_ANY matches every row and 0 matches none. Otherwise every flag in the filter must be
    // present, so ROW_SELECTED|ROW_FOCUSED matches only a selected row that is current.
    if (filter & ROW_ANY)
        return true;
    if (filter == 0)
        return false;
    return (RowStates(row) & filter) == filter;
}

void CReportCtrl::SetRowStates(int row, int flags)
{
    if (row < 0 || row >= RowCount())
        return;
    // Flags act one after another. With both ROW_SELECTED and ROW_UNSELECTED set, the row ends up
    // deselected. Focus changes use NoUpdate, which leaves the selection untouched.
    const QModelIndex index = m_model->index(row, 0);
    if (flags & ROW_SELECTED)
        selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (flags & ROW_UNSELECTED)
        selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    if (flags & ROW_FOCUSED)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if ((flags & ROW_UNFOCUSED) && currentIndex().row() == row)
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

int CReportCtrl::SetStatesOfRows(int filter, int flags)
{
    const int count = RowCount();
    // The common cases in one step: large lists select all at once.
    if ((filter & ROW_ANY) && (flags == ROW_SELECTED || flags == ROW_UNSELECTED)) {
        if (flags == ROW_SELECTED)
            selectAll();
        else
            selectionModel()->clearSelection();
        return count;
    }
    // Matching rows are collected first, so state changes made in the second loop cannot change
    // which rows the filter picks.
    std::vector<int> rows;
    for (int row = 0; row < count; ++row)
        if (Matches(row, filter))
            rows.push_back(row);
    for (int row : rows)
        SetRowStates(row, flags);
    return int(rows.size());
}

void CReportCtrl::InvertSelection()
{
    if (RowCount() == 0)
        return;
    // Every cell of every row is toggled, so each row flips as a whole.
    const QItemSelection all(m_model->index(0, 0), m_model->index(RowCount() - 1, kColumnCount - 1));
    selectionModel()->select(all, QItemSelectionModel::Toggle);
}

int CReportCtrl::CountRows(int filter) const
{
    if (filter & ROW_ANY)
        return RowCount();
    if (filter == ROW_SELECTED)
        return int(selectionModel()->selectedRows().size());
    int n = 0;
    for (int row = 0; row < RowCount(); ++row)
        n += Matches(row, filter);
    return n;
}

int CReportCtrl::FindNextRow(int filter, int after) const
{
    // An after of -1 starts the search at row 0, which is how startDrag walks the selected rows.
    for (int row = std::max(after + 1, 0); row < RowCount(); ++row)
        if (Matches(row, filter))
            return row;
    return -1;
}

int CReportCtrl::MoveRow(int row, int destination)
{
    if (row < 0 || row >= RowCount())
        return -1;
    FinishCellEdit(true);
    // The destination is clamped into the list, and the returned value is where the row actually
    // landed.
    destination = std::clamp(destination, 0, RowCount() - 1);
    m_model->MoveRowTo(row, destination);
    return destination;
}

void CReportCtrl::SelectOnly(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    // The row becomes both the only selected row and the current one.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// --- Sorting ----------------------------------------------------------------

QRgb CReportCtrl::RowColour(bool odd, bool sortColumn)
{
    // Odd rows get a tint, and the sort column is slightly darker than the rest of its row.
    if (odd)
        return sortColumn ? qRgb(235, 238, 250) : qRgb(243, 245, 252);
    return sortColumn ? qRgb(247, 248, 253) : qRgb(255, 255, 255);
}

void CReportCtrl::SortRange(int first, int last, bool tint)
{
    m_listBusy = true;
    SetRedraw(false);
    // Only a valid range of at least two rows is reordered. The signal and the recolouring happen
    // either way.
    if (first >= 0 && first < last && last < RowCount()) {
        const std::vector<int> order = m_model->Rows().SortOrder(first, last, m_sortKeys);
        // The rows' selection and focus go with them.
        const int current = currentIndex().isValid() ? currentIndex().row() : -1;
        // order[i] is the old index of the row placed at first + i, so the selection flags are
        // read before Reorder moves the rows.
        std::vector<char> selected(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            selected[i] = selectionModel()->isRowSelected(order[i], {});
        m_model->Reorder(first, order);
        QItemSelection selection;
        // Selected positions are rebuilt as runs, so positions 0 to 2 become a single range.
        for (size_t i = 0; i < order.size();) {
            if (!selected[i]) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end + 1 < order.size() && selected[end + 1])
                ++end;
            selection.select(m_model->index(first + int(i), 0), m_model->index(first + int(end), kColumnCount - 1));
            i = end + 1;
        }
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        // The current row moves to wherever its old index now sits in order.
        if (current >= first && current <= last) {
            const auto at = std::find(order.begin(), order.end(), current);
            selectionModel()->setCurrentIndex(m_model->index(first + int(at - order.begin()), 0),
                                              QItemSelectionModel::NoUpdate);
        }
    }
    // m_sortKeys always has at least one key here: SetSortKeys and OnHeaderClick never leave it
    // empty.
    emit sortFinished(m_sortKeys.front().column, m_sortKeys.front().ascending != 0);
    RecolorRows(tint);
    m_listBusy = false;
}

void CReportCtrl::RecolorRows(bool tint)
{
    SetRedraw(false);
    // With tint off, sortColumn is -1 and only the row stripes are set. Unreadable rows get their
    // own colour instead of stripes.
    const int sortColumn = tint ? m_sortKeys.front().column : -1;
    const int count = RowCount();
    for (int r = 0; r < count; ++r) {
        ListEntry& entry = m_model->Entry(r);
        RowLook& look = entry.look;
        if (entry.file.info.unreadable) {
            look.back.Set(-1, UnreadableColour());
            continue;
        }
        const bool odd = r % 2 == 1;
        look.back.Set(-1, RowColour(odd, false));
        if (sortColumn >= 0 && sortColumn < kColumnCount)
            look.back.Set(sortColumn, RowColour(odd, true));
    }
    SetRedraw(true);
    viewport()->update();
}

void CReportCtrl::SetSortKeys(std::vector<ColumnSortInfo> keys)
{
    // Keys with out-of-range columns are dropped and the list is capped at kMaxSortKeys. An empty
    // list becomes column 0, ascending.
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                              [](const ColumnSortInfo& k) { return k.column < 0 || k.column >= kColumnCount; }),
               keys.end());
    if (keys.size() > size_t(kMaxSortKeys))
        keys.resize(size_t(kMaxSortKeys));
    if (keys.empty())
        keys.push_back({0, 1});
    m_sortKeys = std::move(keys);
}

void CReportCtrl::OnHeaderClick(int column)
{
    // The clicked column becomes the primary key, ascending if it is new. For example, with keys
    // [(2,asc),(5,desc)], a click on 5 gives [(5,desc),(2,asc)], and a second click gives
    // [(5,asc),(2,asc)].
    int32_t ascending = 1;
    const auto it = std::find_if(m_sortKeys.begin(), m_sortKeys.end(),
                                 [column](const ColumnSortInfo& k) { return k.column == column; });
    if (it != m_sortKeys.end()) {
        // The primary key turns round; a secondary one keeps its direction.
        ascending = it == m_sortKeys.begin() ? int32_t(it->ascending == 0) : it->ascending;
        m_sortKeys.erase(it);
    }
    m_sortKeys.insert(m_sortKeys.begin(), ColumnSortInfo{column, ascending});
    if (m_sortKeys.size() > size_t(kMaxSortKeys))
        m_sortKeys.resize(size_t(kMaxSortKeys));
    FinishCellEdit(true);
    // The keys change even when header sorting is off, but rows are sorted only when it is on.
    if (column >= 0 && column < kColumnCount && m_headerSort)
        SortRange(0, RowCount() - 1, true);
}

// --- Events -----------------------------------------------------------------

void CReportCtrl::keyPressEvent(QKeyEvent* event)
{
    // Space is swallowed when no edit is open, so the base view never acts on it. Ctrl with keypad
    // plus sizes every column to its content.
    if (event->key() == Qt::Key_Space && !IsEditing()) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Plus && (event->modifiers() & Qt::ControlModifier) &&
        (event->modifiers() & Qt::KeypadModifier)) {
        AutoSizeColumn(-1, false);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CReportCtrl::mousePressEvent(QMouseEvent* event)
{
    const bool wasEditing = IsEditing();
    FinishCellEdit(true);
    m_editTimer->stop();
    m_pendingEditRow = m_pendingEditColumn = -1;
    const QModelIndex index = indexAt(event->position().toPoint());
    // An edit is armed only if editing is allowed, no edit was just closed by this click, and the
    // row was already selected and current in an editable column.
    if (m_editingAllowed && !wasEditing && event->button() == Qt::LeftButton && index.isValid() &&
        selectionModel()->isRowSelected(index.row(), {}) && currentIndex().row() == index.row() &&
        std::find(m_editableColumns.begin(), m_editableColumns.end(), index.column()) != m_editableColumns.end()) {
        m_pendingEditRow = index.row();
        m_pendingEditColumn = index.column();
    }
    QTableView::mousePressEvent(event);
}

void CReportCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    // A click on a row that was already selected and focused edits its cell,
    // once a double click can no longer come (that one converts).
    const QModelIndex index = indexAt(event->position().toPoint());
    // The release must land on the same cell. Waiting one double-click interval lets a double
    // click cancel the edit.
    if (m_pendingEditRow >= 0 && index.row() == m_pendingEditRow && index.column() == m_pendingEditColumn)
        m_editTimer->start(QApplication::doubleClickInterval());
    else
        m_pendingEditRow = m_pendingEditColumn = -1;
}

void CReportCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_editTimer->stop();
    // The double click disarms the pending edit, so its second click never starts one.
    m_pendingEditRow = m_pendingEditColumn = -1;
    FinishCellEdit(true);
    QTableView::mouseDoubleClickEvent(event);
}

void CReportCtrl::wheelEvent(QWheelEvent* event)
{
    EndEditOnScroll();
    QTableView::wheelEvent(event);
}

void CReportCtrl::scrollContentsBy(int dx, int dy)
{
    EndEditOnScroll();
    QTableView::scrollContentsBy(dx, dy);
}

QString CReportCtrl::EmptyHintText(uint64_t ms)
{
    static const char* const kTexts[10] = {
        "Drag & Drop files and folders here",
        "Add files by clicking the \"Add Files\" toolbar button",
        "Add folder by clicking the \"Add Folder\" toolbar button",
        "Add subfolders by clicking the \"Add SubFolders\" toolbar button",
        "When you select one folder of the left folder tree, press the CTRL key at the same time, the soft will "
        "search and add all audio files in the subfolders",
        "When you select one folder of the left folder tree, press the SHIFT key at the same time, the soft will NOT "
        "clear the existing file list",
        "You can drag & drop files in the file list to your file manager to copy these files",
        "Right click items in the file list and click the floating popup menu to perform various file operations",
        "Click the column header to sort the file list",
        "Right click the column header and click the floating popup menu to show/hide columns",
    };
    // ms / 6000 counts 6-second slots and % 10 cycles through the tips. For example, 125000 ms
    // gives slot 20, which shows tip 0.
    return QString::fromUtf8(kTexts[(ms / 6000) % 10]);
}

void CReportCtrl::EnableEmptyHint(bool on)
{
    m_emptyHint = on;
    // The timer runs only while the hint is enabled.
    if (on)
        m_hintTimer->start();
    else
        m_hintTimer->stop();
    viewport()->update();
}

void CReportCtrl::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    // The hint is painted after the base view so it lies over the empty table.
    if (!m_emptyHint || RowCount() != 0)
        return;
    QPainter painter(viewport());
    QFont hintFont(QStringLiteral("Trebuchet MS"));
    hintFont.setPointSizeF(15.6);
    painter.setFont(hintFont);
    painter.setPen(QColor(106, 106, 255));
    QRect area = viewport()->rect();
    // The text's top sits one line above the vertical middle. A 400-pixel viewport with 20-pixel
    // lines puts it at 180.
    area.setTop(area.top() + area.height() / 2 - painter.fontMetrics().height());
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     EmptyHintText(MillisecondsSinceStart()));
}

// --- Drag and drop ----------------------------------------------------------

QString CReportCtrl::PrivateDragFormat()
{
    // A drag carrying this format came from a list view of this class.
    return QStringLiteral("application/x-wavorin-B68D2B99-630A-4eca-87FA-3BEB89137B38");
}

void CReportCtrl::startDrag(Qt::DropActions)
{
    FinishCellEdit(true);
    QList<QUrl> urls;
    // URLs follow the selected rows in row order. With nothing selected, no drag starts.
    for (int row = FindNextRow(ROW_SELECTED, -1); row >= 0; row = FindNextRow(ROW_SELECTED, row))
        urls << QUrl::fromLocalFile(QString::fromStdString(File(row).path));
    if (urls.isEmpty())
        return;
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    // Only the format's presence matters to the drag handlers below, so a single byte is enough.
    mime->setData(PrivateDragFormat(), QByteArray(1, '\1'));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // Only copying is offered, and the resulting action is passed on through dragEnded.
    const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
    emit dragEnded(action);
}

void CReportCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    // The list's own rows are never dropped back on it.
    if (event->mimeData()->hasFormat(PrivateDragFormat()) || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void CReportCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    // This uses the same test as dragEnterEvent, so a drag accepted on entry stays accepted while
    // it moves.
    if (event->mimeData()->hasFormat(PrivateDragFormat()) || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void CReportCtrl::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasFormat(PrivateDragFormat()) || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Accepted URLs are passed on unchanged, and what to add from them is left to the receiver.
    emit filesDropped(event->mimeData()->urls());
}
