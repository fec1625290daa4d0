#pragma once
// The outputs FFmpeg's encoders write: FLAC, Ogg Vorbis, Opus, AAC and ALAC
// in M4A, WAV and AIFF.

#include <vector>

class OutputFormat;

const std::vector<const OutputFormat*>& LibavOutputs();
