#pragma once
// The columns of the file list: headers, default widths and alignments.

#include <array>
#include <string>
#include <vector>

#include "filelist/AudioFileInfo.h"

enum class ColumnAlign { Left, Right };

struct FileColumnDef {
    const char* header;
    int defaultWidth; // pixels
    ColumnAlign align;
};

// In column order (FileColumn).
const std::array<FileColumnDef, kColumnCount>& FileColumnDefs();
std::vector<std::string> ColumnHeaders();
