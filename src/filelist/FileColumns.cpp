/*
 * Holds the list's one table of column definitions, a function-local static built on the first
 * call, giving each column its header, default width in pixels and alignment. ColumnHeaders copies
 * just the header texts, in the same order.
 */
#include "filelist/FileColumns.h"

const std::array<FileColumnDef, kColumnCount>& FileColumnDefs()
{
    // The entries must stay in FileColumn order, because a column's enum value is its index here.
    // An initializer with more entries than kColumnCount does not compile.
    static const std::array<FileColumnDef, kColumnCount> defs = {{
        {"Name", 150, ColumnAlign::Left},
        {"Path", 150, ColumnAlign::Left},
        {"Type", 65, ColumnAlign::Right},
        {"Tag", 100, ColumnAlign::Right},
        {"Artist", 110, ColumnAlign::Left},
        {"Album Artist", 110, ColumnAlign::Left},
        {"Album", 110, ColumnAlign::Left},
        {"Track", 85, ColumnAlign::Right},
        {"Title", 150, ColumnAlign::Left},
        {"Genre", 70, ColumnAlign::Left},
        {"Date", 65, ColumnAlign::Right},
        {"Comment", 110, ColumnAlign::Left},
        {"Size(MB)", 85, ColumnAlign::Right},
        {"Last Modified", 120, ColumnAlign::Right},
        {"Duration", 88, ColumnAlign::Right},
        {"Frequency", 96, ColumnAlign::Right},
        {"Channel", 88, ColumnAlign::Right},
        {"Bitrate", 88, ColumnAlign::Right},
        {"Track Gain", 88, ColumnAlign::Right},
        {"Album Gain", 88, ColumnAlign::Right},
        {"Status", 90, ColumnAlign::Left},
    }};
    return defs;
}

std::vector<std::string> ColumnHeaders()
{
    std::vector<std::string> headers;
    for (const FileColumnDef& c : FileColumnDefs())
        headers.emplace_back(c.header);
    return headers;
}
