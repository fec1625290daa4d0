/*
 * Holds one Row per source file of a batch and presents them as a three-column table. SetSources
 * resets the table with every row Waiting. Apply moves the row a TaskState names to Converting, or
 * to Ended with its result. EndBatch turns rows still Waiting into NotStarted. data() builds the
 * display from each Row: file name, status text and percentage, plus colour and alignment.
 */
#include "gui/progress/TaskTable.h"

#include <QColor>
#include <algorithm>

#include "base/Files.h"

void TaskTableModel::SetSources(std::vector<std::string> sources)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(sources.size());
    for (std::string& source : sources) {
        Row row;
        row.source = std::move(source);
        m_rows.push_back(std::move(row));
    }
    endResetModel();
}

void TaskTableModel::Apply(const TaskState& state)
{
    // TaskState numbers count from 1; 0, negative numbers and numbers past Count() are ignored.
    if (state.number < 1 || state.number > Count())
        return;
    Row& row = m_rows[size_t(state.number - 1)];
    // Ended is final: a progress report arriving after the end cannot bring the row back to
    // Converting.
    if (row.phase == Phase::Ended)
        return;
    // Progress is clamped (130 becomes 100, -5 becomes 0). At the end, a Converted result shows
    // 100; any other result keeps the last percent seen, which data() then does not show.
    const int percent = state.ended ? (state.result == FileResult::Converted ? 100 : row.percent)
                                    : std::clamp(int(state.percent), 0, 100);
    const Phase phase = state.ended ? Phase::Ended : Phase::Converting;
    // A repeated report, such as 40 % twice while converting, changes nothing and emits no
    // dataChanged.
    if (phase == row.phase && percent == row.percent)
        return;
    row.phase = phase;
    row.percent = percent;
    if (state.ended) {
        row.result = state.result;
        row.reason = QString::fromStdString(state.reason);
    }
    const int r = state.number - 1;
    // Only the Status through Percent columns can change; the file name never does.
    emit dataChanged(index(r, kStatus), index(r, kPercent));
}

void TaskTableModel::EndBatch()
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].phase != Phase::Waiting)
            continue;
        // Only rows still Waiting become NotStarted; a row left in Converting stays as it is.
        m_rows[i].phase = Phase::NotStarted;
        emit dataChanged(index(int(i), kStatus), index(int(i), kPercent));
    }
}

QString TaskTableModel::StatusText(const Row& row)
{
    switch (row.phase) {
    case Phase::Waiting:
        return QStringLiteral("Waiting");
    case Phase::Converting:
        return QStringLiteral("Converting");
    case Phase::NotStarted:
        return QStringLiteral("Not started");
    case Phase::Ended:
        break;
    }
    // An ended row shows its result's word. A failure with a reason becomes the word, ": " and the
    // reason.
    const QString word = QString::fromLatin1(ResultText(row.result));
    if (row.result == FileResult::Failed && !row.reason.isEmpty())
        return word + QStringLiteral(": ") + row.reason;
    return word;
}

int TaskTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int TaskTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant TaskTableModel::data(const QModelIndex& index, int role) const
{
    // Views may ask for rows past the end while a reset is under way, so the row is checked
    // against Count().
    if (!index.isValid() || index.row() >= Count())
        return {};
    const Row& row = At(index.row());
    const bool failed = row.phase == Phase::Ended && row.result == FileResult::Failed;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case kFile:
            return QString::fromStdString(NameOf(row.source));
        case kStatus:
            return StatusText(row);
        case kPercent:
            // A percentage shows only while converting or after a successful conversion; for other
            // results the cell is blank.
            if (row.phase == Phase::Converting || (row.phase == Phase::Ended && row.result == FileResult::Converted))
                return QStringLiteral("%1 %").arg(row.percent);
            return {};
        }
        return {};
    case Qt::ToolTipRole:
        // Tooltips carry the full source path in the File column and the full status, with any
        // failure reason, in the others.
        return index.column() == kFile ? QString::fromStdString(row.source) : StatusText(row);
    case Qt::ForegroundRole:
        if (failed)
            return QColor(255, 0, 0);
        if (row.phase == Phase::Converting)
            return QColor(0, 0, 255);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == kPercent)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TaskTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The table has exactly kColumns titles; any section outside 0..kColumns-1 gets an empty
    // QVariant.
    static const char* const kTitles[kColumns] = {"File", "Status", "Done"};
    return section >= 0 && section < kColumns ? QString::fromLatin1(kTitles[section]) : QVariant();
}
