#pragma once
// Turning list rows and the settings into the conversion tasks of one batch.

#include <cstdint>
#include <vector>

#include "batch/BatchDriver.h"
#include "engine/ConversionTask.h"
#include "filelist/AudioFileInfo.h"

struct AppSettings;

struct TaskList {
    std::vector<CConversionTask> tasks;
    uint64_t batchSamplesTotal = 0; // sum of every task's expected samples
    BatchPolicy policy;             // from the settings
};

// One task from one readable row.
CConversionTask BuildTask(const FileRow& row, const AppSettings& settings);
// The same from a row's Path and Name cells and its record.
CConversionTask BuildTask(const std::string& folder, const std::string& name, const AudioFileInfo& info,
                          const AppSettings& settings);

// Remove Dead first, then one task per readable (and, in selected-only mode,
// selected) row. Creates the output folder when outputs do not go next to
// their sources. An empty result means there is nothing to convert.
TaskList BuildConversionTasks(std::vector<FileRow>& rows, FileTotals& totals, const AppSettings& settings,
                              bool selectedOnly);
