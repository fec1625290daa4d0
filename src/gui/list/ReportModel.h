#pragma once
// The rows of the report list: each row's cells (UTF-8, formatted once when
// they are set), its record, and a text and background colour per cell.
// No widget per row; the view paints what it asks for.

#include <QAbstractTableModel>
#include <QIcon>
#include <QRgb>
#include <array>
#include <memory>
#include <vector>

#include "filelist/AudioFileInfo.h"

// Colour value meaning "the system's default" for a cell.
constexpr QRgb kDefaultColour = 0x00000001; // an impossible colour: alpha 0, not black

struct RowInfo {
    AudioFileInfo data;
    std::array<QRgb, kColumnCount> textColours;
    std::array<QRgb, kColumnCount> backColours;
    RowInfo()
    {
        textColours.fill(kDefaultColour);
        backColours.fill(kDefaultColour);
    }
};

struct ReportRow {
    std::array<std::string, kColumnCount> cells;
    RowInfo info;
    int image = -1; // image index of the Name cell in the list's images; -1 none
};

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

    // Rows, handed in many at a time: one notification for all of them.
    void InsertRows(int at, std::vector<ReportRow> rows);
    void RemoveRowsAt(int first, int count);
    void Clear();
    // The rows in a new order: `order[i]` is the old index of new row i.
    void Reorder(int first, const std::vector<int>& order);
    void MoveRowTo(int from, int to);

    ReportRow& Row(int row) { return *m_rows[size_t(row)]; }
    const ReportRow& Row(int row) const { return *m_rows[size_t(row)]; }
    // After changing rows directly: repaint these.
    void RowsChanged(int first, int last, int firstColumn = 0, int lastColumn = kColumnCount - 1);

    void SetImages(QList<QIcon> images) { m_images = std::move(images); }
    void SetHeaderImage(int column, const QIcon& icon);
    QIcon HeaderImage(int column) const { return m_headerImages[size_t(column)]; }

private:
    // Rows live on their own: sorting and moving shift pointers only.
    std::vector<std::unique_ptr<ReportRow>> m_rows;
    QList<QIcon> m_images;
    std::array<QIcon, kColumnCount> m_headerImages;
};
