/*
 * Prints the file list as tab-separated lines, a header and one line per row, each holding the
 * columns before kColStatus.
 */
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

void PrintRowHeader(std::FILE* out)
{
    // Every column but the desktop's Status, which no console run fills.
    std::vector<std::string> headers = ColumnHeaders();
    // Keeps columns 0 to kColStatus - 1, the same range PrintRow fills.
    headers.resize(kColStatus);
    PrintLine(headers, out);
}

void PrintRow(const FileRow& row, std::FILE* out)
{
    std::vector<std::string> cells(kColStatus);
    for (int c = 0; c < kColStatus; ++c)
        cells[size_t(c)] = CellText(row, c);
    PrintLine(cells, out);
}
