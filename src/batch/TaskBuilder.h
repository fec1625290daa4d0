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
    uint64_t batchSamplesTotal = 0;      // sum of every task's expected samples
    BatchPolicy policy;                  // from the settings
    std::vector<std::string> notReadable; // rows left out because they cannot be read, in list order

    // Each task's source path, in task order.
    std::vector<std::string> Sources() const;
};

// One list row as the task builder takes it: its Path and Name cells and its record.
struct TaskRow {
    std::string folder, name;
    const AudioFileInfo* info = nullptr;
};

// The one way both front ends turn rows into a batch: one task per readable
// row, the unreadable ones named, and the batch's policy from the settings.
// Creates the output folder when outputs do not go next to their sources,
// unless the list is only a `plan` (a dry run writes nothing).
TaskList BuildTaskList(const std::vector<TaskRow>& rows, const AppSettings& settings, bool plan = false);

// Numbers the tasks' albums (m_album): the sources of one folder that share
// an album tag, or that have none, are one album.
void AssignAlbums(std::vector<CConversionTask>& tasks);

// What a batch does by the settings (a front end may add its own choices).
BatchPolicy PolicyFromSettings(const AppSettings& settings);

// One task from one readable row.
CConversionTask BuildTask(const FileRow& row, const AppSettings& settings);
// The same from a row's Path and Name cells and its record.
CConversionTask BuildTask(const std::string& folder, const std::string& name, const AudioFileInfo& info,
                          const AppSettings& settings);

// Shards split a library between runs that know nothing of each other: a
// source's shard follows only from its path below the scanned folder, so it
// is the same on every machine and stays when other files are added.
//
// The key is the output's name below the output folder, without its
// extension (the folder below the scan root counts when outputs keep their
// folders or go next to their sources): sources that would compete for one
// output name are in one shard and get the numbers a single run gives them.
// With album gains or album normalising, the key is the folder alone, so an
// album is measured whole.
std::string ShardKey(const std::string& folder, const std::string& name, const std::string& scanRoot,
                     const AppSettings& settings);
// The shard (0 to count - 1) of a key: 64-bit FNV-1a of the key with ASCII
// letters in lower case (outputs on a share that ignores case clash so).
// Fixed for good: a change would move files between shards of one library.
unsigned ShardOfKey(const std::string& key, unsigned count);

// Remove Dead first, then BuildTaskList over every (in selected-only mode,
// every selected) row. An empty result means there is nothing to convert.
TaskList BuildConversionTasks(std::vector<FileRow>& rows, FileTotals& totals, const AppSettings& settings,
                              bool selectedOnly, bool plan = false);
