/*
 * Presents the rows of a FileListModel to Qt's views. data and headerData format each cell when
 * asked, from the row's record and its look. Each row-changing call wraps its change to the
 * underlying rows in the matching Qt begin/end notifications, so attached views stay in step.
 * Changes made directly on the rows' cells reach the views only through RowsChanged. Header images
 * are held per column, and each change is announced for that one section.
 */
#include "gui/list/ReportModel.h"

#include <QColor>

#include "filelist/FileColumns.h"

ReportModel::ReportModel(QObject* parent) : QAbstractTableModel(parent) {}

// A flat table has no children, so any valid parent gets zero rows and zero columns.
int ReportModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows.Count(); }

int ReportModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant ReportModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const ListEntry& row = m_rows.Entry(index.row());
    const size_t column = size_t(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QString::fromStdString(CellText(row.file, int(column)));
    case Qt::ToolTipRole:
        // Only the Status cell of a failed row carries a tooltip: the failure reason recorded for
        // that row's path.
        if (column == kColStatus && row.file.status == FileResult::Failed)
            return QString::fromStdString(m_rows.FailReason(row.file.path));
        return {};
    case Qt::ForegroundRole:
        // A row that failed is red from end to end.
        if (row.file.status == FileResult::Failed)
            return QColor(255, 0, 0);
        // kDefaultCellColour means the row sets no colour of its own, so an empty value leaves the
        // view's palette in charge.
        if (const uint32_t c = row.look.text.Get(int(column)); c != kDefaultCellColour)
            return QColor::fromRgb(c);
        return {};
    case Qt::BackgroundRole:
        if (const uint32_t c = row.look.back.Get(int(column)); c != kDefaultCellColour)
            return QColor::fromRgb(c);
        return {};
    case Qt::DecorationRole:
        // Only the first column shows the row's image, and only when its index falls inside the
        // list given to SetImages.
        if (column == 0 && row.look.image >= 0 && row.look.image < m_images.size())
            return m_images[row.look.image];
        return {};
    case Qt::TextAlignmentRole:
        return int((FileColumnDefs()[column].align == ColumnAlign::Right ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    const FileColumnDef& def = FileColumnDefs()[size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromLatin1(def.header);
    case Qt::DecorationRole:
        return m_headerImages[size_t(section)].isNull() ? QVariant() : QVariant(m_headerImages[size_t(section)]);
    case Qt::TextAlignmentRole:
        return int((def.align == ColumnAlign::Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags ReportModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList ReportModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

void ReportModel::InsertRows(int at, std::vector<ListEntry> rows)
{
    if (rows.empty())
        return;
    // The position is clamped into 0..Count, so a position past the end appends. With 5 rows, at =
    // 9 becomes 5, and two new rows become rows 5 and 6.
    at = std::clamp(at, 0, m_rows.Count());
    beginInsertRows({}, at, at + int(rows.size()) - 1);
    m_rows.Insert(at, std::move(rows));
    endInsertRows();
}

void ReportModel::RemoveRowsAt(int first, int count, bool adjustTotals)
{
    if (count <= 0)
        return;
    beginRemoveRows({}, first, first + count - 1);
    m_rows.Remove(first, count, adjustTotals);
    endRemoveRows();
}

void ReportModel::Clear()
{
    beginResetModel();
    m_rows.Clear();
    endResetModel();
}

void ReportModel::Reorder(int first, const std::vector<int>& order)
{
    // The row count does not change, so a layout change is announced instead of removals and
    // insertions.
    emit layoutAboutToBeChanged();
    m_rows.Reorder(first, order);
    emit layoutChanged();
}

// Moving row 2 to index 5 passes 6 to beginMoveRows, while moving row 5 to index 2 passes 2.
void ReportModel::MoveRowTo(int from, int to)
{
    if (from == to)
        return;
    // Qt's destination is the row before which the moved row lands.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    m_rows.Move(from, to);
    endMoveRows();
}

void ReportModel::RowsChanged(int first, int last, int firstColumn, int lastColumn)
{
    // A reversed range sends nothing, and neither does an empty list, where no valid index exists.
    if (first > last || m_rows.Count() == 0)
        return;
    emit dataChanged(index(first, firstColumn), index(last, lastColumn));
}

// A null icon clears the heading's image, because headerData returns an empty value for it.
void ReportModel::SetHeaderImage(int column, const QIcon& icon)
{
    m_headerImages[size_t(column)] = icon;
    emit headerDataChanged(Qt::Horizontal, column, column);
}
