#include "filelist/FileListOps.h"

#include <algorithm>
#include <unordered_set>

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

std::vector<size_t> DuplicateRows(const std::vector<std::string>& paths)
{
    // Linux file names are bytes: "Song.mp3" and "song.mp3" are two files.
    std::unordered_set<std::string> seen;
    std::vector<size_t> out;
    for (size_t i = 0; i < paths.size(); ++i)
        if (!seen.insert(paths[i]).second)
            out.push_back(i);
    std::reverse(out.begin(), out.end());
    return out;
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
