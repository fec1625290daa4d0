#pragma once
// The list columns of entries as text, for --list.

#include <cstdio>
#include <vector>

#include "filelist/AudioFileInfo.h"

// A header line with the column headers, then one line per row; cells
// are separated by tabs.
void PrintRows(const std::vector<FileRow>& rows, std::FILE* out);
