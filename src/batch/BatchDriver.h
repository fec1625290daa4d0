#pragma once
// Runs the task list of one batch, first to last, on the calling thread.

#include <string>
#include <vector>

#include "engine/ConversionTask.h"

struct ConvJob;
struct EngineObjects;

// The batch thread's body. `startDelayMs` lets a window finish opening
// before the first line arrives; a console passes 0.
void RunBatch(ConvJob& job, EngineObjects& engine, const std::vector<CConversionTask>& tasks,
              unsigned startDelayMs = 500);

// "D/song.mp3" -> "D/song (2).mp3", or the first higher number that is free.
std::string MakeUniquePath(const std::string& path);

// Wait limit for a stage thread after its file, in milliseconds.
constexpr unsigned kStageWaitMs = 10000;
