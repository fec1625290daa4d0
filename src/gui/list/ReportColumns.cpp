// The list's columns: hiding and showing them, their widths and images, and
// the layout the profile store keeps.
#include "gui/list/ReportCtrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "filelist/FileColumns.h"
#include "gui/list/ReportHeader.h"

// --- Columns ----------------------------------------------------------------

void CReportCtrl::ShowColumn(int column, bool show)
{
    // Out-of-range columns are ignored, and any cell edit in progress is ended before sections
    // move or hide under it.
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
        // Hidden sections collect in the first visual slots, and OnSectionMoved depends on that
        // when it keeps visible headings out of them.
        header->moveSection(header->visualIndex(column), 0);
        header->hideSection(column);
        return;
    }
    if (info.visible)
        return;
    info.visible = true;
    // A column shown again takes the last visual slot and gets back the width saved when it was
    // hidden. For the columns hidden in the constructor, that is the default width from
    // FileColumnDefs.
    header->moveSection(header->visualIndex(column), kColumnCount - 1);
    header->showSection(column);
    header->resizeSection(column, info.width);
}

bool CReportCtrl::SetColumnWidth(int column, int width)
{
    // Hidden columns refuse a new width and return false, just as ColumnWidth reports 0 for them.
    // Their remembered width waits in m_columns until ShowColumn.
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
    // A negative column means every column, so -1 sizes 0 to kColumnCount-1, while 3 sizes only
    // column 3.
    const int first = column < 0 ? 0 : column, last = column < 0 ? kColumnCount - 1 : column;
    for (int c = first; c <= last; ++c) {
        if (!m_columns[size_t(c)].visible)
            continue; // hidden columns stay at 0
        // The width comes from the content hint, widened to the heading's hint when useHeading is
        // set, and is never less than 8 pixels.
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
    // With partly set, any visible part of the column is enough. Otherwise the left edge is
    // brought in, or the view moves right by the overflow but never past the left edge. For
    // example, left 500, right 900 and width 600 scroll by min(500, 300) = 300.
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
    // Which side the image goes on is kept by the header, and the icon itself by the model.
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
        // Separators are put before these columns to group the menu's entries.
        if (column == kColTag || column == kColSize || column == kColTrackGain || column == kColStatus)
            menu->addSeparator();
        QAction* action = menu->addAction(QString::fromLatin1(FileColumnDefs()[size_t(column)].header));
        action->setCheckable(true);
        action->setChecked(m_columns[size_t(column)].visible);
        // Columns up to kColPath stay disabled here, so this menu cannot hide them.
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

// --- Layout -----------------------------------------------------------------

namespace {
// Lowest byte first, 4 bytes per value, so 300 is written as 2C 01 00 00. GetLe32 reads such a
// value back and needs 4 bytes from at onward.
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
    // Each column gives one 8-byte record in logical order: a visible flag, then a width. A hidden
    // column stores its remembered width.
    QByteArray out;
    for (int c = 0; c < kColumnCount; ++c) {
        const ColumnShowInfo& info = m_columns[size_t(c)];
        // Statuses are not kept from one run to the next: neither is their column.
        PutLe32(out, info.visible && c != kColStatus ? 1 : 0);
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
        // Negative stored widths become 0.
        const int width = std::max(0, GetLe32(bytes, c * 8 + 4));
        // Showing the column first lets the resize act on a visible section. Hiding it afterwards
        // saves that width in m_columns for a later showing.
        ShowColumn(c, true);
        horizontalHeader()->resizeSection(c, width);
        if (!visible)
            ShowColumn(c, false);
    }
}

QByteArray CReportCtrl::SortBytes() const
{
    // Each key gives 8 bytes, column then ascending flag, with the primary key first.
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
    // Only whole 8-byte records are read. SetSortKeys then drops bad columns and caps the count.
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
