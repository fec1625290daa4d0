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

namespace {

// Headings that can carry an image on either side.
class ReportHeader : public QHeaderView {
public:
    explicit ReportHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
    std::array<bool, kColumnCount> imageLeft{};

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (logicalIndex >= 0 && logicalIndex < kColumnCount && !imageLeft[size_t(logicalIndex)])
            option->iconAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
};

ReportHeader* HeaderOf(const CReportCtrl* list) { return static_cast<ReportHeader*>(list->horizontalHeader()); }

uint64_t MillisecondsSinceStart()
{
    using namespace std::chrono;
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
        QMenu* menu = CreateColumnMenu(this);
        menu->exec(horizontalHeader()->mapToGlobal(pos));
        delete menu;
    });

    m_hintTimer = new QTimer(this);
    m_hintTimer->setInterval(6000);
    connect(m_hintTimer, &QTimer::timeout, this, [this] {
        if (m_emptyHint && RowCount() == 0)
            viewport()->update();
    });
    m_editTimer = new QTimer(this);
    m_editTimer->setSingleShot(true);
    connect(m_editTimer, &QTimer::timeout, this, [this] {
        if (m_pendingEditRow >= 0 && m_pendingEditRow < RowCount())
            BeginCellEdit(m_pendingEditRow, m_pendingEditColumn);
        m_pendingEditRow = m_pendingEditColumn = -1;
    });
    // Gains are for those who look for them: shown from the header's menu.
    ShowColumn(kColTrackGain, false);
    ShowColumn(kColAlbumGain, false);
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
    if (IsEditing())
        FinishCellEdit(m_editRow != row);
    if (selectNext && row + 1 < RowCount())
        SetRowStates(row + 1, ROW_SELECTED);
    m_model->RemoveRowsAt(row, 1);
    return true;
}

int CReportCtrl::DeleteRows(int filter)
{
    FinishCellEdit(false);
    const int count = RowCount();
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
    const int firstRow = row < 0 ? 0 : row, lastRow = row < 0 ? RowCount() - 1 : row;
    for (int r = firstRow; r <= lastRow; ++r)
        f(m_model->Entry(r).look, column < 0 || column >= kColumnCount ? -1 : column);
}

void CReportCtrl::SetCellTextColor(int row, int column, QRgb colour, bool redraw)
{
    ForCells(row, column, [colour](RowLook& look, int c) { look.text.Set(c, colour); });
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
    flags |= selectionModel()->isRowSelected(row, {}) ? ROW_SELECTED : ROW_UNSELECTED;
    flags |= currentIndex().isValid() && currentIndex().row() == row ? ROW_FOCUSED : ROW_UNFOCUSED;
    return flags;
}

bool CReportCtrl::Matches(int row, int filter) const
{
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
    destination = std::clamp(destination, 0, RowCount() - 1);
    m_model->MoveRowTo(row, destination);
    return destination;
}

void CReportCtrl::SelectOnly(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// --- Sorting ----------------------------------------------------------------

QRgb CReportCtrl::RowColour(bool odd, bool sortColumn)
{
    if (odd)
        return sortColumn ? qRgb(235, 238, 250) : qRgb(243, 245, 252);
    return sortColumn ? qRgb(247, 248, 253) : qRgb(255, 255, 255);
}

void CReportCtrl::SortRange(int first, int last, bool tint)
{
    m_listBusy = true;
    SetRedraw(false);
    if (first >= 0 && first < last && last < RowCount()) {
        const std::vector<int> order = m_model->Rows().SortOrder(first, last, m_sortKeys);
        // The rows' selection and focus go with them.
        const int current = currentIndex().isValid() ? currentIndex().row() : -1;
        std::vector<char> selected(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            selected[i] = selectionModel()->isRowSelected(order[i], {});
        m_model->Reorder(first, order);
        QItemSelection selection;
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
        if (current >= first && current <= last) {
            const auto at = std::find(order.begin(), order.end(), current);
            selectionModel()->setCurrentIndex(m_model->index(first + int(at - order.begin()), 0),
                                              QItemSelectionModel::NoUpdate);
        }
    }
    emit sortFinished(m_sortKeys.front().column, m_sortKeys.front().ascending != 0);
    RecolorRows(tint);
    m_listBusy = false;
}

void CReportCtrl::RecolorRows(bool tint)
{
    SetRedraw(false);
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
    if (column >= 0 && column < kColumnCount && m_headerSort)
        SortRange(0, RowCount() - 1, true);
}

// --- Columns ----------------------------------------------------------------

void CReportCtrl::ShowColumn(int column, bool show)
{
    if (column < 0 || column >= kColumnCount)
        return;
    FinishCellEdit(true);
    ColumnShowInfo& info = m_columns[size_t(column)];
    QHeaderView* header = horizontalHeader();
    if (!show) {
        if (!info.visible)
            return;
        // Hidden columns wait at the front, remembering the column count as
        // their place: shown again, they come last.
        info.width = header->sectionSize(column);
        info.position = kColumnCount;
        info.visible = false;
        header->moveSection(header->visualIndex(column), 0);
        header->hideSection(column);
        return;
    }
    if (info.visible)
        return;
    info.visible = true;
    header->moveSection(header->visualIndex(column), kColumnCount - 1);
    header->showSection(column);
    header->resizeSection(column, info.width);
}

bool CReportCtrl::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= kColumnCount || !m_columns[size_t(column)].visible)
        return false;
    horizontalHeader()->resizeSection(column, width);
    return true;
}

int CReportCtrl::ColumnWidth(int column) const
{
    const ColumnShowInfo& info = m_columns[size_t(column)];
    return info.visible ? horizontalHeader()->sectionSize(column) : 0;
}

void CReportCtrl::AutoSizeColumn(int column, bool useHeading)
{
    const int first = column < 0 ? 0 : column, last = column < 0 ? kColumnCount - 1 : column;
    for (int c = first; c <= last; ++c) {
        if (!m_columns[size_t(c)].visible)
            continue; // hidden columns stay at 0
        int width = sizeHintForColumn(c);
        if (useHeading)
            width = std::max(width, horizontalHeader()->sectionSizeHint(c));
        horizontalHeader()->resizeSection(c, std::max(width, 8));
    }
}

void CReportCtrl::ScrollToColumn(int column, bool partly)
{
    QHeaderView* header = horizontalHeader();
    const int left = header->sectionViewportPosition(column);
    const int right = left + header->sectionSize(column);
    const int width = viewport()->width();
    QScrollBar* bar = horizontalScrollBar();
    if (partly && right > 0 && left < width)
        return;
    if (left < 0)
        bar->setValue(bar->value() + left);
    else if (right > width)
        bar->setValue(bar->value() + std::min(left, right - width));
}

void CReportCtrl::SetHeaderImage(int column, const QIcon& image, bool left)
{
    if (column < 0 || column >= kColumnCount)
        return;
    HeaderOf(this)->imageLeft[size_t(column)] = left;
    m_model->SetHeaderImage(column, image);
}

void CReportCtrl::EnableHeaderSort(bool on)
{
    m_headerSort = on;
    horizontalHeader()->setSectionsClickable(on);
}

QMenu* CReportCtrl::CreateColumnMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    for (int column = 0; column < kColumnCount; ++column) {
        if (column == kColTag || column == kColSize || column == kColTrackGain)
            menu->addSeparator();
        QAction* action = menu->addAction(QString::fromLatin1(FileColumnDefs()[size_t(column)].header));
        action->setCheckable(true);
        action->setChecked(m_columns[size_t(column)].visible);
        action->setEnabled(column > kColPath);
        connect(action, &QAction::triggered, this, [this, column] { ToggleColumn(column); });
    }
    return menu;
}

void CReportCtrl::ToggleColumn(int column) { ShowColumn(column, !m_columns[size_t(column)].visible); }

void CReportCtrl::OnSectionMoved(int logical, int, int newVisual)
{
    FinishCellEdit(false);
    // A heading never lands among the hidden ones at the front.
    int hidden = 0;
    for (const ColumnShowInfo& c : m_columns)
        hidden += !c.visible;
    if (m_columns[size_t(logical)].visible && newVisual < hidden) {
        QSignalBlocker block(horizontalHeader());
        horizontalHeader()->moveSection(newVisual, hidden);
    }
}

// --- Editing ----------------------------------------------------------------

void CReportCtrl::AllowEditing(bool on)
{
    if (!on)
        FinishCellEdit(true);
    m_editingAllowed = on;
}

void CReportCtrl::AddEditableColumn(int column)
{
    if (column >= 0 && column < kColumnCount &&
        std::find(m_editableColumns.begin(), m_editableColumns.end(), column) == m_editableColumns.end())
        m_editableColumns.push_back(column);
}

bool CReportCtrl::BeginCellEdit(int row, int column)
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= kColumnCount)
        return false;
    if (IsEditing())
        FinishCellEdit(true);
    m_startingEdit = true;
    SelectOnly(row);
    const QModelIndex index = m_model->index(row, column);
    scrollTo(index);
    m_startingEdit = false;

    const Qt::Alignment align = FileColumnDefs()[size_t(column)].align == ColumnAlign::Right ? Qt::AlignRight
                                                                                              : Qt::AlignLeft;
    if (!m_edit || m_edit->alignment() != (align | Qt::AlignVCenter)) {
        delete m_edit;
        m_edit = new QLineEdit(viewport());
        m_edit->setObjectName(QStringLiteral("cellEdit"));
        m_edit->setAlignment(align | Qt::AlignVCenter);
        m_edit->installEventFilter(this);
    }
    m_edit->setFont(font());
    QRect rect = visualRect(index);
    if (column > 0 && GetCellImage(row, column) >= 0)
        rect.setLeft(rect.left() + 16);
    m_edit->setGeometry(rect);
    const QString text = QString::fromStdString(CellText(row, column));
    m_edit->setText(text);
    // The name without its extension is what people change.
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    m_edit->setSelection(0, dot < 0 ? int(text.size()) : dot);
    m_editRow = row;
    m_editColumn = column;
    if (column == 0)
        m_originalText = CellText(row, 0);
    m_edit->show();
    m_edit->setFocus();
    return true;
}

bool CReportCtrl::FinishCellEdit(bool keep)
{
    if (!IsEditing())
        return false;
    const int row = m_editRow, column = m_editColumn;
    const std::string text = m_edit->text().toStdString();
    m_editRow = m_editColumn = -1;
    m_edit->hide();
    if (hasFocus() || m_edit->hasFocus())
        setFocus();
    if (!keep || row >= RowCount() || text == CellText(row, column) || !StoreCellText(row, column, text))
        return false;
    m_model->RowsChanged(row, row, column, column);
    emit cellEdited(row, column);
    return true;
}

void CReportCtrl::MoveEditToColumn(int step)
{
    if (m_editableColumns.empty())
        return;
    auto it = std::find(m_editableColumns.begin(), m_editableColumns.end(), m_editColumn);
    int at = it == m_editableColumns.end() ? 0 : int(it - m_editableColumns.begin());
    const int n = int(m_editableColumns.size());
    at = ((at + step) % n + n) % n;
    const int row = m_editRow, column = m_editableColumns[size_t(at)];
    FinishCellEdit(true);
    ScrollToColumn(column, false);
    BeginCellEdit(row, column);
}

void CReportCtrl::MoveEditToRow(int step)
{
    const int count = RowCount();
    const int row = ((m_editRow + step) % count + count) % count;
    const int column = m_editColumn;
    FinishCellEdit(true);
    scrollTo(m_model->index(row, column));
    BeginCellEdit(row, column);
}

bool CReportCtrl::EditKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Tab:
        MoveEditToColumn(1);
        return true;
    case Qt::Key_Backtab:
        MoveEditToColumn(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        FinishCellEdit(true);
        return true;
    case Qt::Key_Escape:
        FinishCellEdit(false);
        return true;
    case Qt::Key_Up:
        MoveEditToRow(-1);
        return true;
    case Qt::Key_Down:
        MoveEditToRow(1);
        return true;
    default:
        return false;
    }
}

bool CReportCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && IsEditing()) {
        if (event->type() == QEvent::ShortcutOverride) {
            // The edit's keys come before any shortcut of the window.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
                key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down) {
                event->accept();
                return true;
            }
        }
        if (event->type() == QEvent::KeyPress && EditKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress) {
        // Grabbing a divider ends an edit, dropping its text.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int x = int(mouse->position().x());
        if (horizontalHeader()->logicalIndexAt(x - 4) != horizontalHeader()->logicalIndexAt(x + 4))
            FinishCellEdit(false);
    }
    return QTableView::eventFilter(watched, event);
}

void CReportCtrl::EndEditOnScroll()
{
    if (IsEditing() && !m_startingEdit)
        FinishCellEdit(false);
}

// --- Events -----------------------------------------------------------------

void CReportCtrl::keyPressEvent(QKeyEvent* event)
{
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
    if (m_pendingEditRow >= 0 && index.row() == m_pendingEditRow && index.column() == m_pendingEditColumn)
        m_editTimer->start(QApplication::doubleClickInterval());
    else
        m_pendingEditRow = m_pendingEditColumn = -1;
}

void CReportCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_editTimer->stop();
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
    return QString::fromUtf8(kTexts[(ms / 6000) % 10]);
}

void CReportCtrl::EnableEmptyHint(bool on)
{
    m_emptyHint = on;
    if (on)
        m_hintTimer->start();
    else
        m_hintTimer->stop();
    viewport()->update();
}

void CReportCtrl::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (!m_emptyHint || RowCount() != 0)
        return;
    QPainter painter(viewport());
    QFont hintFont(QStringLiteral("Trebuchet MS"));
    hintFont.setPointSizeF(15.6);
    painter.setFont(hintFont);
    painter.setPen(QColor(106, 106, 255));
    QRect area = viewport()->rect();
    area.setTop(area.top() + area.height() / 2 - painter.fontMetrics().height());
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     EmptyHintText(MillisecondsSinceStart()));
}

// --- Drag and drop ----------------------------------------------------------

QString CReportCtrl::PrivateDragFormat()
{
    return QStringLiteral("application/x-wavorin-B68D2B99-630A-4eca-87FA-3BEB89137B38");
}

void CReportCtrl::startDrag(Qt::DropActions)
{
    FinishCellEdit(true);
    QList<QUrl> urls;
    for (int row = FindNextRow(ROW_SELECTED, -1); row >= 0; row = FindNextRow(ROW_SELECTED, row))
        urls << QUrl::fromLocalFile(QString::fromStdString(File(row).path));
    if (urls.isEmpty())
        return;
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    mime->setData(PrivateDragFormat(), QByteArray(1, '\1'));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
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
    emit filesDropped(event->mimeData()->urls());
}

// --- Layout -----------------------------------------------------------------

namespace {
void PutLe32(QByteArray& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
}
int32_t GetLe32(const QByteArray& in, int at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(in[at + i]);
    return int32_t(v);
}
} // namespace

QByteArray CReportCtrl::ColumnBytes() const
{
    QByteArray out;
    for (int c = 0; c < kColumnCount; ++c) {
        const ColumnShowInfo& info = m_columns[size_t(c)];
        PutLe32(out, info.visible ? 1 : 0);
        PutLe32(out, info.visible ? horizontalHeader()->sectionSize(c) : info.width);
    }
    return out;
}

void CReportCtrl::SetColumnsFromBytes(const QByteArray& bytes)
{
    // Columns without a record keep their defaults.
    const int records = std::min(int(bytes.size() / 8), int(kColumnCount));
    for (int c = 0; c < records; ++c) {
        const bool visible = GetLe32(bytes, c * 8) != 0;
        const int width = std::max(0, GetLe32(bytes, c * 8 + 4));
        ShowColumn(c, true);
        horizontalHeader()->resizeSection(c, width);
        if (!visible)
            ShowColumn(c, false);
    }
}

QByteArray CReportCtrl::SortBytes() const
{
    QByteArray out;
    for (const ColumnSortInfo& k : m_sortKeys) {
        PutLe32(out, k.column);
        PutLe32(out, k.ascending);
    }
    return out;
}

void CReportCtrl::SetSortFromBytes(const QByteArray& bytes)
{
    std::vector<ColumnSortInfo> keys;
    for (int at = 0; at + 8 <= int(bytes.size()); at += 8)
        keys.push_back({GetLe32(bytes, at), GetLe32(bytes, at + 4)});
    SetSortKeys(std::move(keys));
}

void CReportCtrl::SetRedraw(bool on)
{
    setUpdatesEnabled(on);
    if (on)
        viewport()->update();
}
