#pragma once
// wavorin-cli --analyze: loudness, true peak and gains of every file and
// album, as TSV or JSON Lines; nothing is converted or changed.

#include <atomic>
#include <cstdio>
#include <vector>

#include "engine/ConversionTask.h"

// Prints the measurements to `out` in task order, each album after its last
// file (the TSV's header first when `header`); errors go to standard error.
// Returns how many files could not be measured. A library is measured a few
// whole folders at a time (albums never span folders), one call each.
int AnalyzeLoudness(const std::vector<CConversionTask>& tasks, unsigned jobs, bool json, std::FILE* out,
                    const std::atomic<bool>& stop, bool header = true);

// Files measured together at least, when a library is measured in rounds:
// enough that the workers seldom wait for a round's last file.
constexpr size_t kAnalyzeRound = 64;
