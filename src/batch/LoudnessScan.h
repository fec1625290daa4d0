#pragma once
// Measuring the loudness of sources without converting them: each file's
// and each album's, several files at once, reported in task order.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ConversionTask.h"
#include "engine/Loudness.h"

struct EngineObjects;

struct MeasuredTrack {
    int index = 0; // the task's
    std::string path;
    bool ok = false;   // decoded to its end
    std::string error; // why not
    LoudnessValues values;
};

struct MeasuredAlbum {
    std::string folder, album; // album: the tag, "" for the folder's files without one
    int files = 0;             // measured files in it
    LoudnessValues values;
};

struct LoudnessScanCalls {
    std::function<void(const MeasuredTrack&)> track;
    // After the album's last track (by task order).
    std::function<void(const MeasuredAlbum&)> album;
};

// Measures every task's source (albums from m_album, as AssignAlbums numbers
// them) on up to `workers` threads, each with an engine from `makeEngine`;
// calls back on the calling thread, in task order. `stop` ends it early.
// Returns how many files could not be measured.
int ScanLoudness(const std::vector<CConversionTask>& tasks, unsigned workers,
                 const std::function<std::unique_ptr<EngineObjects>()>& makeEngine, const std::atomic<bool>& stop,
                 const LoudnessScanCalls& calls);
