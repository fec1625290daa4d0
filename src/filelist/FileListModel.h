#pragma once
// The file list's data without any display: its rows in their order, how each
// cell reads, how rows sort by up to six columns, and the list's totals. The
// desktop list shows it through a thin adapter; the console prints its cells.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "filelist/AudioFileInfo.h"
#include "filelist/ListSummary.h"

// A cell's text as the list shows it, formatted from the row when asked.
std::string CellText(const FileRow& row, int column);

// The columns that sort by their record's number rather than by their text.
bool IsNumericColumn(int column);
// That number (Track: number, then total).
double NumericKey(const FileRow& row, int column);

// The shared text of a Tag cell: one copy of each label however many rows
// show it. Safe from any thread.
const std::string* TagLabel(const std::string& label);

struct SortKey {
    int32_t column = 0;
    int32_t ascending = 1; // non-zero ascending
    bool operator==(const SortKey&) const = default;
};

// By the keys in turn: numbers by value, texts by their UTF-8 bytes
// (case-sensitive); -1, 0 or 1, before any key's direction is applied.
int CompareRows(const FileRow& a, const FileRow& b, const std::vector<SortKey>& keys);

// A colour per cell (kDefaultCellColour: the system's own). Rows are painted
// in one colour with at most one cell apart (the tinted sort column, the red
// Type cell), so that is what is kept; a row with more cells apart gets a
// colour for every cell.
constexpr uint32_t kDefaultCellColour = 0x00000001; // an impossible colour: alpha 0, not black
class CellColours {
public:
    uint32_t Get(int column) const;
    // One cell, or every cell (column -1).
    void Set(int column, uint32_t colour);

private:
    uint32_t m_row = kDefaultCellColour;
    uint32_t m_other = kDefaultCellColour;
    int m_otherColumn = -1;
    std::unique_ptr<std::array<uint32_t, kColumnCount>> m_cells;
};

// How a row is painted: its cells' text and background colours and the Name
// cell's image.
struct RowLook {
    CellColours text;
    CellColours back;
    int image = -1; // index into the list's images; -1 none
};

struct ListEntry {
    FileRow file;
    RowLook look;
};

class FileListModel {
public:
    int Count() const { return int(m_rows.size()); }
    ListEntry& Entry(int row) { return *m_rows[size_t(row)]; }
    const ListEntry& Entry(int row) const { return *m_rows[size_t(row)]; }
    FileRow& Row(int row) { return m_rows[size_t(row)]->file; }
    const FileRow& Row(int row) const { return m_rows[size_t(row)]->file; }

    // Rows in at `at`, in their order; their look starts as the system's own.
    void Insert(int at, std::vector<FileRow> rows);
    void Insert(int at, std::vector<ListEntry> entries);
    // Rows out; their share of the totals goes with them when `adjustTotals`.
    void Remove(int first, int count, bool adjustTotals = false);
    void Clear();
    // `order[i]` is the old index of new row first + i.
    void Reorder(int first, const std::vector<int>& order);
    void Move(int from, int to);

    // The new order of rows first..last (old indices), sorted by `keys`, every
    // key in the first key's direction.
    std::vector<int> SortOrder(int first, int last, const std::vector<SortKey>& keys) const;

    // Rows whose path is byte for byte that of a row above them, last first.
    std::vector<int> DuplicateRows() const;
    // Rows whose file is gone, last first.
    std::vector<int> DeadRows() const;

    // The running totals of the whole list, kept by whoever adds rows.
    FileTotals& Totals() { return m_totals; }
    const FileTotals& Totals() const { return m_totals; }
    // The selection's count, size and length, summed afresh.
    SelectionTotals Sum(const std::vector<int>& rows) const;

    // A row's last conversion: its status, and why it failed. The reason is
    // kept by path, for the few rows that have one.
    void SetStatus(int row, FileResult status, std::string reason = {});
    // Why the file at `path` failed; empty when it did not.
    const std::string& FailReason(const std::string& path) const;

private:
    // Rows live on their own: sorting and moving shift pointers only.
    std::vector<std::unique_ptr<ListEntry>> m_rows;
    FileTotals m_totals;
    std::unordered_map<std::string, std::string> m_failReasons;
};
