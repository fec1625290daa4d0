#pragma once
// wavorin-cli --analyze: loudness, true peak and gains of every file and
// album, as TSV or JSON Lines; nothing is converted or changed.

#include <atomic>
#include <cstdio>
#include <vector>

#include "engine/ConversionTask.h"

// Prints the measurements to `out` in task order, each album after its last
// file; errors go to standard error. Returns how many files could not be measured.
int AnalyzeLoudness(const std::vector<CConversionTask>& tasks, unsigned jobs, bool json, std::FILE* out,
                    const std::atomic<bool>& stop);
