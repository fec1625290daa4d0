#include "cli/Entries.h"

#include "filelist/FileColumns.h"
#include "filelist/FileListModel.h"

namespace {
void PrintLine(const std::vector<std::string>& cells, std::FILE* out)
{
    for (size_t c = 0; c < cells.size(); ++c)
        std::fprintf(out, c ? "\t%s" : "%s", cells[c].c_str());
    std::fputc('\n', out);
}
} // namespace

void PrintRows(const std::vector<FileRow>& rows, std::FILE* out)
{
    PrintLine(ColumnHeaders(), out);
    std::vector<std::string> cells(kColumnCount);
    for (const FileRow& row : rows) {
        for (int c = 0; c < kColumnCount; ++c)
            cells[size_t(c)] = CellText(row, c);
        PrintLine(cells, out);
    }
}
