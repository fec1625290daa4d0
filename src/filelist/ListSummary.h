#pragma once
// The status texts that sum up the list and its selection.

#include <cstdint>
#include <string>

#include "filelist/AudioFileInfo.h"

// "%d file(s)   %.2f MB   %02d:%02d:%02d", or "No file" for an empty list.
std::string ListSummaryText(const FileTotals& totals);

// Count, megabytes and seconds of the selected rows, summed afresh.
struct SelectionTotals {
    int count = 0;
    double megabytes = 0;
    double seconds = 0;
    void Add(const AudioFileInfo& info)
    {
        ++count;
        megabytes += info.sizeMB;
        seconds += info.duration;
    }
};
// "%d file(s) selected, %.2f MB   %02d:%02d:%02d", or "No file selected".
std::string SelectionSummaryText(const SelectionTotals& selection);
