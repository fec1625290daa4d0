/*
 * Removes rows from a plain row vector while keeping the list totals in step: each removal takes
 * the row's count, megabytes and seconds out of the totals before erasing it.
 */
#include "filelist/FileListOps.h"

#include <algorithm>

#include "base/Files.h"
#include "base/Strings.h"

void SubtractRow(FileTotals& totals, const AudioFileInfo& info)
{
    totals.fileCount -= 1;
    totals.totalMB -= info.sizeMB;
    totals.totalSeconds -= info.duration;
}

void RemoveRow(std::vector<FileRow>& rows, size_t index, FileTotals& totals)
{
    SubtractRow(totals, rows[index].info);
    rows.erase(rows.begin() + long(index));
}

int RemoveDeadRows(std::vector<FileRow>& rows, FileTotals& totals)
{
    int removed = 0;
    // i advances only when the row stays, since erasing moves the next row into slot i.
    for (size_t i = 0; i < rows.size();) {
        if (PathExists(rows[i].FilePath())) {
            ++i;
            continue;
        }
        RemoveRow(rows, i, totals);
        ++removed;
    }
    return removed;
}
