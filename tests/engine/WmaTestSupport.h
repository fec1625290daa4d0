#pragma once
// Helpers of the WMA tests: test signals, independent decoding with ffmpeg,
// and damaged WMA files made from a good one.

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"

// Interleaved 16-bit samples of a two-tone signal at half scale.
std::vector<int16_t> TonePcm(double seconds, int rate, int channels);

// The file decoded by ffmpeg to interleaved 16-bit samples; channels 0
// keeps the file's own count.
std::vector<int16_t> DecodeWithFfmpeg(const std::string& path, int channels = 0);
// Frames (samples per channel) ffmpeg decodes from the file.
long DecodedFrames(const std::string& path);

// A canonical 16-bit PCM WAV file.
void WriteWav(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples);

struct BadWma {
    std::string name;
    std::string path;
};
// Random bytes named .wma, an empty file, a WMA with a scrambled header,
// WMA files cut inside the header and in the middle of the audio.
std::vector<BadWma> MakeBadWmaFiles(const TempDir& dir);
