#include "filelist/FileListOps.h"

#include "base/Files.h"

void RemoveRow(std::vector<FileRow>& rows, size_t index, FileTotals& totals)
{
    const AudioFileInfo& info = rows[index].info;
    totals.fileCount -= 1;
    totals.totalMB -= info.sizeMB;
    totals.totalSeconds -= info.duration;
    rows.erase(rows.begin() + long(index));
}

int RemoveDeadRows(std::vector<FileRow>& rows, FileTotals& totals)
{
    int removed = 0;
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
