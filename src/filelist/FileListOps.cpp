#include "filelist/FileListOps.h"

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

bool SamePathIgnoringAsciiCase(const std::string& a, const std::string& b) { return EqualNoCase(a, b); }

std::vector<size_t> DuplicateRows(const std::vector<std::string>& paths)
{
    std::vector<bool> gone(paths.size(), false);
    for (size_t i = 0; i + 1 < paths.size(); ++i) {
        if (gone[i])
            continue;
        for (size_t j = i + 1; j < paths.size(); ++j)
            if (!gone[j] && SamePathIgnoringAsciiCase(paths[i], paths[j]))
                gone[j] = true;
    }
    std::vector<size_t> out;
    for (size_t i = paths.size(); i-- > 0;)
        if (gone[i])
            out.push_back(i);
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
