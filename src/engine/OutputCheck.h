#pragma once
// Reading a finished output back before it counts as converted, and telling
// whether an existing output is complete without decoding it.

#include <cstdint>
#include <string>

#include "engine/ConversionTask.h"
#include "tags/TagWriter.h"

struct ConvJob;
struct EngineObjects;

struct OutputCheck {
    bool ok = false;
    bool stopped = false; // the batch stopped while the file was read
    std::string problem;  // why not, for the log
    double seconds = 0;   // the decoded length
    TagCount tags;        // what its tags hold
};

// Decodes `task.m_outputPath` fully with the program's own decoder of the
// output format: it must decode without an error to `encodedSamples` (all
// channels, at the task's output rate and channels) within one encoded frame,
// and its tags must hold what was written.
// Without `checkTags` only the audio is checked (the tags are written later).
OutputCheck VerifyOutput(const CConversionTask& task, uint64_t encodedSamples, const TagCount& written, ConvJob& job,
                         EngineObjects& engine, bool checkTags = true);

// The task's output read as a source, at the rate and channels it was
// encoded with.
CConversionTask ReadBackTask(const CConversionTask& task);

// Whether the tags of a checked output hold what was written; sets
// `check.tags`, and `check.problem` when they do not.
bool CheckTags(const CConversionTask& task, const TagCount& written, OutputCheck& check);

// The length of an audio file as its headers give it, in seconds; negative
// when it cannot be read.
double HeaderSeconds(const std::string& path);

// Whether a length read from headers is that of a complete output of a
// source `expected` seconds long.
bool LengthMatches(double header, double expected);

// "Verified: 00:02:00.04, 9 tag fields, 1 picture."
std::string VerifiedLine(const OutputCheck& check);
