#pragma once
// Operations on the rows of the file list that keep its totals right.

#include <cstddef>
#include <string>
#include <vector>

#include "filelist/AudioFileInfo.h"

// Takes one row's share out of the totals.
void SubtractRow(FileTotals& totals, const AudioFileInfo& info);

// Removes one row and takes its share out of the totals.
void RemoveRow(std::vector<FileRow>& rows, size_t index, FileTotals& totals);

// Removes every row whose file no longer exists. Returns how many rows went.
int RemoveDeadRows(std::vector<FileRow>& rows, FileTotals& totals);
