#include "cli/Entries.h"

#include "engine/CodecBox.h"

// Interim: entries carry their names only until the metadata readers land.
struct EntryReader::Impl {
    CodecBox* wma;
};

EntryReader::EntryReader(CodecBox& wmaReader) : d(std::make_unique<Impl>(Impl{&wmaReader})) {}
EntryReader::~EntryReader() = default;

FileRow EntryReader::Read(const std::string& path, FileTotals& totals)
{
    FileRow row;
    const size_t slash = path.rfind('/');
    row.cells[kColPath] = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    row.cells[kColName] = path.substr(slash == std::string::npos ? 0 : slash + 1);
    row.info.unreadable = 1;
    totals.fileCount += 1;
    return row;
}

void PrintRows(const std::vector<FileRow>& rows, std::FILE* out)
{
    for (const FileRow& row : rows) {
        for (int c = 0; c < kColumnCount; ++c)
            std::fprintf(out, c ? "\t%s" : "%s", row.cells[size_t(c)].c_str());
        std::fputc('\n', out);
    }
}
