#include "gui/list/ReportModel.h"

#include <QColor>

#include "filelist/FileColumns.h"

ReportModel::ReportModel(QObject* parent) : QAbstractTableModel(parent) {}

int ReportModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int ReportModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant ReportModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const ReportRow& row = *m_rows[size_t(index.row())];
    const size_t column = size_t(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return QString::fromStdString(row.cells[column]);
    case Qt::ForegroundRole:
        if (row.info.textColours[column] != kDefaultColour)
            return QColor::fromRgb(row.info.textColours[column]);
        return {};
    case Qt::BackgroundRole:
        if (row.info.backColours[column] != kDefaultColour)
            return QColor::fromRgb(row.info.backColours[column]);
        return {};
    case Qt::DecorationRole:
        if (column == 0 && row.image >= 0 && row.image < m_images.size())
            return m_images[row.image];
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

void ReportModel::InsertRows(int at, std::vector<ReportRow> rows)
{
    if (rows.empty())
        return;
    at = std::clamp(at, 0, int(m_rows.size()));
    std::vector<std::unique_ptr<ReportRow>> owned;
    owned.reserve(rows.size());
    for (ReportRow& row : rows)
        owned.push_back(std::make_unique<ReportRow>(std::move(row)));
    beginInsertRows({}, at, at + int(owned.size()) - 1);
    m_rows.insert(m_rows.begin() + at, std::make_move_iterator(owned.begin()), std::make_move_iterator(owned.end()));
    endInsertRows();
}

void ReportModel::RemoveRowsAt(int first, int count)
{
    if (count <= 0)
        return;
    beginRemoveRows({}, first, first + count - 1);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
    endRemoveRows();
}

void ReportModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    endResetModel();
}

void ReportModel::Reorder(int first, const std::vector<int>& order)
{
    emit layoutAboutToBeChanged();
    std::vector<std::unique_ptr<ReportRow>> moved;
    moved.reserve(order.size());
    for (int old : order)
        moved.push_back(std::move(m_rows[size_t(old)]));
    std::move(moved.begin(), moved.end(), m_rows.begin() + first);
    emit layoutChanged();
}

void ReportModel::MoveRowTo(int from, int to)
{
    if (from == to)
        return;
    // Qt's destination is the row before which the moved row lands.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    std::unique_ptr<ReportRow> row = std::move(m_rows[size_t(from)]);
    m_rows.erase(m_rows.begin() + from);
    m_rows.insert(m_rows.begin() + to, std::move(row));
    endMoveRows();
}

void ReportModel::RowsChanged(int first, int last, int firstColumn, int lastColumn)
{
    if (first > last || m_rows.empty())
        return;
    emit dataChanged(index(first, firstColumn), index(last, lastColumn));
}

void ReportModel::SetHeaderImage(int column, const QIcon& icon)
{
    m_headerImages[size_t(column)] = icon;
    emit headerDataChanged(Qt::Horizontal, column, column);
}
