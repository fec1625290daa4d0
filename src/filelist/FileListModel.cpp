/*
 * Formats the list's cells from FileRow records, compares rows for sorting, and keeps the list
 * itself. Cells whose text the row already holds (name, folder, tag label, tag texts) are compared
 * as string_views without copies; other cells are formatted by CellText, and numeric columns
 * compare by NumericKey rather than by their text. FileListModel owns each row through a
 * unique_ptr, so inserting, removing and reordering move only pointers. SortOrder computes a
 * permutation that Reorder applies. CellColours stores one colour for the row, one column that
 * differs from it, or a full per-cell array once a second column differs.
 */
#include "filelist/FileListModel.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>

#include "base/Files.h"
#include "base/Numbers.h"
#include "base/Strings.h"
#include "base/TimeText.h"
#include "engine/Formats.h"
#include "filelist/FileListOps.h"
#include "filelist/FolderScan.h"

namespace {

// "-6.52 dB" as every ReplayGain scanner writes it, with a point in any locale.
std::string GainCell(double gain) { return std::isfinite(gain) ? FixedText(gain, 2) + " dB" : std::string(); }

// An unreadable row shows "Unknown" whatever its extension. A type with no source format falls
// back to the file's own extension in upper case.
std::string TypeCell(const FileRow& row)
{
    if (row.info.unreadable)
        return "Unknown";
    // "AIF" files show the type they are: "AIFF".
    if (const SourceFormat* format = FindSourceFormat(row.info.type))
        return format->TypeName();
    return UpperExtension(row.Name());
}

std::string ChannelCell(uint32_t channels)
{
    if (channels == 1)
        return "1 (Mono)";
    if (channels == 2)
        return "2 (Stereo)";
    return StrFormat("%u", channels);
}

// A three-way result from < alone: -1, 1, or 0 when neither value is less than the other.
template <class T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The cells whose text the row holds as it is: compared without making them.
bool Stored(int column) { return column == kColName || column == kColPath || (column >= kColTag && column <= kColComment); }

// The views point into the row's own storage and are valid only while the row is unchanged. The
// default case maps kColArtist through kColComment onto kTagFields by offset, so those columns
// must stay contiguous and in kTagFields order.
std::string_view StoredText(const FileRow& row, int column)
{
    switch (column) {
    case kColName:
        return row.NameView();
    case kColPath:
        return row.FolderView();
    case kColTag:
        return row.tagLabel ? std::string_view(*row.tagLabel) : std::string_view();
    default:
        return FieldText(row.info.tags, kTagFields[size_t(column - kColArtist)]);
    }
}

int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// The numeric test must come first: kColTrack lies inside the Stored range kColTag..kColComment,
// and it sorts by number, not by text.
int CompareCells(const FileRow& a, const FileRow& b, int column)
{
    if (IsNumericColumn(column))
        return Order(NumericKey(a, column), NumericKey(b, column));
    // Byte order of the UTF-8 texts, case-sensitive.
    if (Stored(column))
        return Sign(StoredText(a, column).compare(StoredText(b, column)));
    return Sign(CellText(a, column).compare(CellText(b, column)));
}

} // namespace

// The full array wins when it exists; otherwise the one differing column gets m_other and every
// other column gets the row colour.
uint32_t CellColours::Get(int column) const
{
    if (m_cells)
        return (*m_cells)[size_t(column)];
    return column == m_otherColumn ? m_other : m_row;
}

void CellColours::Set(int column, uint32_t colour)
{
    // A negative column sets the whole row's colour and drops any differing column and any
    // per-cell array.
    if (column < 0) {
        m_row = colour;
        m_otherColumn = -1;
        m_cells.reset();
    } else if (m_cells) {
        (*m_cells)[size_t(column)] = colour;
    } else if (m_otherColumn < 0 || m_otherColumn == column) {
        // Setting the differing column back to the row colour clears it, so Get then returns the
        // row colour everywhere.
        m_otherColumn = colour == m_row ? -1 : column;
        m_other = colour;
    } else if (colour != m_row) {
        // A second cell apart: every cell gets its own.
        m_cells = std::make_unique<std::array<uint32_t, kColumnCount>>();
        // Only reached when a second column gets a colour other than the row's. Setting a second
        // column to the row colour needs nothing, since Get already returns that colour.
        m_cells->fill(m_row);
        (*m_cells)[size_t(m_otherColumn)] = m_other;
        (*m_cells)[size_t(column)] = colour;
    }
}

std::string CellText(const FileRow& row, int column)
{
    if (Stored(column))
        return std::string(StoredText(row, column));
    const AudioFileInfo& info = row.info;
    switch (FileColumn(column)) {
    case kColType:
        return TypeCell(row);
    case kColSize:
        return FixedText(info.sizeMB, 2);
    case kColModified:
        return LocalDateTimeText(row.lastWrite);
    case kColDuration: {
        // The duration is truncated to whole seconds, so a file shorter than one second (0.9 s)
        // shows an empty Duration cell.
        const long long seconds = static_cast<long long>(info.duration);
        return info.unreadable || seconds == 0 ? std::string() : FormatHms(seconds);
    }
    case kColFrequency:
        return row.shownRate ? StrFormat("%u Hz", row.shownRate) : std::string();
    case kColChannel:
        return info.unreadable ? std::string() : ChannelCell(info.channels);
    case kColBitrate:
        return info.bitrate ? StrFormat("%d kbps", info.bitrate) : std::string();
    case kColTrackGain:
        return GainCell(info.trackGain);
    case kColAlbumGain:
        return GainCell(info.albumGain);
    case kColStatus:
        // Stays empty until a conversion has recorded a result for the row.
        return row.status ? ResultText(*row.status) : "";
    default:
        break;
    }
    return {};
}

bool IsNumericColumn(int column)
{
    switch (column) {
    case kColTrack:
    case kColSize:
    case kColFrequency:
    case kColChannel:
    case kColBitrate:
    case kColTrackGain:
    case kColAlbumGain:
        return true;
    default:
        return false;
    }
}

double NumericKey(const FileRow& row, int column)
{
    const AudioFileInfo& d = row.info;
    switch (column) {
    case kColTrack:
        // The track number weighs 256 times the total, so the total only breaks ties: 3/12 gives
        // 3×256+12 = 780, which sorts before 4/1 at 1025.
        return double(d.trackNumber) * 256.0 + d.trackTotal;
    case kColSize:
        return d.sizeMB;
    case kColFrequency:
        return d.sampleRate;
    case kColChannel:
        return d.channels;
    case kColBitrate:
        return double(uint32_t(d.bitrate));
    case kColTrackGain:
        return d.trackGain;
    case kColAlbumGain:
        return d.albumGain;
    default:
        return 0;
    }
}

// Interns the label: equal labels get the same pointer, and std::set never moves its nodes, so the
// pointer stays valid for the rest of the program. The mutex serialises readers calling in from
// several threads.
const std::string* TagLabel(const std::string& label)
{
    if (label.empty())
        return nullptr;
    // Labels are made from the few tag kinds there are, never from a file's
    // bytes: the set stays small.
    static std::mutex mutex;
    static std::set<std::string> labels;
    std::lock_guard<std::mutex> lock(mutex);
    return &*labels.insert(label).first;
}

// The keys are compared in order and the first nonzero result decides. Every result is ascending;
// SortOrder applies the direction.
int CompareRows(const FileRow& a, const FileRow& b, const std::vector<SortKey>& keys)
{
    for (const SortKey& key : keys)
        if (const int r = CompareCells(a, b, key.column); r != 0)
            return r;
    return 0;
}

// --- The model -------------------------------------------------------------------

void FileListModel::Insert(int at, std::vector<FileRow> rows)
{
    // Wraps each row in a default ListEntry, so every other field of the entry starts at its
    // default.
    std::vector<ListEntry> entries(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        entries[i].file = std::move(rows[i]);
    Insert(at, std::move(entries));
}

void FileListModel::Insert(int at, std::vector<ListEntry> entries)
{
    // Out-of-range positions are clamped: -5 inserts at the front, and anything past Count()
    // appends.
    at = std::clamp(at, 0, Count());
    // All entries are allocated before the insert, so m_rows grows in a single step.
    std::vector<std::unique_ptr<ListEntry>> made;
    made.reserve(entries.size());
    for (ListEntry& e : entries)
        made.push_back(std::make_unique<ListEntry>(std::move(e)));
    m_rows.insert(m_rows.begin() + at, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
}

void FileListModel::Remove(int first, int count, bool adjustTotals)
{
    // An invalid range is ignored. Totals are subtracted before the erase, because Row(i) needs
    // the rows still in place.
    if (first < 0 || count <= 0 || first + count > Count())
        return;
    if (adjustTotals)
        for (int i = first; i < first + count; ++i)
            SubtractRow(m_totals, Row(i).info);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
}

void FileListModel::Clear()
{
    m_rows.clear();
    // shrink_to_fit returns the pointer array's memory after a large list.
    m_rows.shrink_to_fit();
    m_failReasons.clear();
}

void FileListModel::Reorder(int first, const std::vector<int>& order)
{
    // order holds absolute row indices, as SortOrder returns them, forming a permutation of the
    // range starting at first. Every pointer is taken out before any is written back, because a
    // slot may still have to be read after another row would land in it.
    std::vector<std::unique_ptr<ListEntry>> moved(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        moved[i] = std::move(m_rows[size_t(order[i])]);
    for (size_t i = 0; i < order.size(); ++i)
        m_rows[size_t(first) + i] = std::move(moved[i]);
}

void FileListModel::Move(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= Count() || to >= Count())
        return;
    // to is the row's index after the move: moving row 2 to 5 leaves it at index 5, and rows 3 to
    // 5 each shift up by one.
    std::unique_ptr<ListEntry> row = std::move(m_rows[size_t(from)]);
    m_rows.erase(m_rows.begin() + from);
    m_rows.insert(m_rows.begin() + to, std::move(row));
}

namespace {

// One sort key's values for every row of the range, side by side.
class KeyValues {
public:
    // Numeric columns keep doubles, stored text columns keep views into the rows, and other text
    // columns are formatted once into m_made and viewed from there. The model's rows must
    // therefore stay unchanged while this object is used.
    KeyValues(const FileListModel& model, int column, int first, int last)
        : m_numeric(IsNumericColumn(column)), m_first(first)
    {
        const size_t n = size_t(last - first + 1);
        const bool stored = !m_numeric && Stored(column);
        if (m_numeric)
            m_numbers.resize(n);
        else
            m_texts.resize(n);
        // m_made is sized once, before any view into it is taken; a later resize could move the
        // strings the views point into.
        if (!m_numeric && !stored)
            m_made.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const FileRow& row = model.Row(first + int(i));
            if (m_numeric) {
                m_numbers[i] = NumericKey(row, column);
            } else if (stored) {
                m_texts[i] = StoredText(row, column);
            } else {
                m_made[i] = CellText(row, column);
                m_texts[i] = m_made[i];
            }
        }
    }
    int Compare(int a, int b) const
    {
        // Callers pass absolute row numbers; subtracting m_first turns them into offsets into the
        // value arrays.
        const size_t x = size_t(a - m_first), y = size_t(b - m_first);
        return m_numeric ? Order(m_numbers[x], m_numbers[y]) : Sign(m_texts[x].compare(m_texts[y]));
    }

private:
    bool m_numeric;
    int m_first;
    std::vector<double> m_numbers;
    std::vector<std::string> m_made;
    std::vector<std::string_view> m_texts;
};

} // namespace

std::vector<int> FileListModel::SortOrder(int first, int last, const std::vector<SortKey>& keys) const
{
    std::vector<int> order;
    // An empty order means there is nothing to sort: no keys, a range outside the list, or a range
    // of fewer than two rows.
    if (keys.empty() || first < 0 || last >= Count() || first >= last)
        return order;
    order.resize(size_t(last - first + 1));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = first + int(i);
    // Only the first key's direction is used; the ascending flags of the later keys are ignored.
    const bool ascending = keys.front().ascending != 0;
    // The first key of every row side by side: most comparisons end there.
    // The second is laid out too once the first has tied.
    const KeyValues primary(*this, keys[0].column, first, last);
    std::optional<KeyValues> secondary;
    // Keys from the third on go through CompareRows, which may format cell texts on every
    // comparison.
    const std::vector<SortKey> rest(keys.begin() + std::min<size_t>(keys.size(), 2), keys.end());
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        int r = primary.Compare(a, b);
        if (r == 0 && keys.size() > 1) {
            // Built the first time two rows tie on the first key. The lambda captures it by
            // reference, so the values persist for the rest of the sort.
            if (!secondary)
                secondary.emplace(*this, keys[1].column, first, last);
            r = secondary->Compare(a, b);
        }
        if (r == 0 && !rest.empty())
            r = CompareRows(Row(a), Row(b), rest);
        // Every key goes the primary key's way.
        return ascending ? r < 0 : r > 0;
    });
    return order;
}

// Keeps the first row with a given path and reports each later one. The list is reversed so the
// indices come out highest first, which lets callers remove them one by one without shifting the
// rest.
std::vector<int> FileListModel::DuplicateRows() const
{
    // Linux file names are bytes: "Song.mp3" and "song.mp3" are two files.
    std::unordered_set<std::string_view> seen;
    std::vector<int> out;
    for (int i = 0; i < Count(); ++i)
        if (!seen.insert(Row(i).path).second)
            out.push_back(i);
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<int> FileListModel::DeadRows() const
{
    // Walks from the end so the indices come out in descending order, as in DuplicateRows.
    std::vector<int> out;
    for (int i = Count() - 1; i >= 0; --i)
        if (!PathExists(Row(i).path))
            out.push_back(i);
    return out;
}

SelectionTotals FileListModel::Sum(const std::vector<int>& rows) const
{
    SelectionTotals t;
    for (int row : rows)
        t.Add(Row(row).info);
    return t;
}

void FileListModel::SetStatus(int row, FileResult status, std::string reason)
{
    FileRow& file = Row(row);
    file.status = status;
    // Only a failure keeps a reason, keyed by path, and any other result drops the old one.
    // Because the key is the path, a reason follows the row through moves and is shared by rows
    // with the same path.
    if (status == FileResult::Failed)
        m_failReasons[file.path] = std::move(reason);
    else
        m_failReasons.erase(file.path);
}

const std::string& FileListModel::FailReason(const std::string& path) const
{
    // A static empty string gives callers a reference that stays valid for paths without a reason.
    static const std::string none;
    const auto it = m_failReasons.find(path);
    return it == m_failReasons.end() ? none : it->second;
}
