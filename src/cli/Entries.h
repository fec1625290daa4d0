#pragma once
// The list columns of entries as text, for --list.

#include <cstdio>
#include <vector>

#include "filelist/AudioFileInfo.h"

// A header line with the column headers, then one line per row (PrintRow);
// cells are separated by tabs.
void PrintRowHeader(std::FILE* out);
void PrintRow(const FileRow& row, std::FILE* out);
