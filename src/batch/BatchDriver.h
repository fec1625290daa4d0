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

// "D/song.mp3" with n = 2 gives "D/song (2).mp3"; a stem that would make the
// name too long for the file system is shortened until it fits.
std::string NumberedPath(const std::string& path, unsigned long long n);

// The output name: `path` if no directory entry has it, else the first free
// numbered name. The name is taken race-free, by creating the file empty and
// exclusively (so two runs into one folder never share a name); `fd` is that
// file opened for writing, or -1 when it could not be created (the encoder
// then says why).
std::string ReserveOutputPath(const std::string& path, int& fd);

// Wait limit for a stage thread after its file, in milliseconds.
constexpr unsigned kStageWaitMs = 10000;
