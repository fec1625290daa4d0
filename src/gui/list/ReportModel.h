#pragma once
// The file list's rows as Qt's views see them: a thin adapter over the core's
// FileListModel. Cells are formatted when a view asks for them, never stored.

#include <QAbstractTableModel>
#include <QIcon>
#include <QRgb>
#include <array>
#include <vector>

#include "filelist/FileListModel.h"

class ReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    // The rows themselves; changes made there directly are followed by
    // RowsChanged (cells) or made through the calls below (rows).
    FileListModel& Rows() { return m_rows; }
    const FileListModel& Rows() const { return m_rows; }
    ListEntry& Entry(int row) { return m_rows.Entry(row); }
    const ListEntry& Entry(int row) const { return m_rows.Entry(row); }

    // Rows, handed in many at a time: one notification for all of them.
    void InsertRows(int at, std::vector<ListEntry> rows);
    void RemoveRowsAt(int first, int count, bool adjustTotals = false);
    void Clear();
    // The rows in a new order: `order[i]` is the old index of new row first + i.
    void Reorder(int first, const std::vector<int>& order);
    void MoveRowTo(int from, int to);
    // After changing rows directly: repaint these.
    void RowsChanged(int first, int last, int firstColumn = 0, int lastColumn = kColumnCount - 1);

    void SetImages(QList<QIcon> images) { m_images = std::move(images); }
    void SetHeaderImage(int column, const QIcon& icon);
    QIcon HeaderImage(int column) const { return m_headerImages[size_t(column)]; }

private:
    FileListModel m_rows;
    QList<QIcon> m_images;
    std::array<QIcon, kColumnCount> m_headerImages;
};
