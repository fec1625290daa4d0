#include "cli/Entries.h"

#include "filelist/FileColumns.h"

namespace {
void PrintLine(const std::string* cells, size_t count, std::FILE* out)
{
    for (size_t c = 0; c < count; ++c)
        std::fprintf(out, c ? "\t%s" : "%s", cells[c].c_str());
    std::fputc('\n', out);
}
} // namespace

void PrintRows(const std::vector<FileRow>& rows, std::FILE* out)
{
    const std::vector<std::string> headers = ColumnHeaders();
    PrintLine(headers.data(), headers.size(), out);
    for (const FileRow& row : rows)
        PrintLine(row.cells.data(), row.cells.size(), out);
}
