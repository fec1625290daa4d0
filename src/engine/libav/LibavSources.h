#pragma once
// The sources FFmpeg's readers decode: FLAC, Ogg Vorbis, Opus, M4A (AAC and
// ALAC), WAV and AIFF. Their tags are read through TagLib.

#include <vector>

class SourceFormat;

// In format-code order.
const std::vector<const SourceFormat*>& LibavSources();
