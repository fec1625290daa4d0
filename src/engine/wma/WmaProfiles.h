#pragma once
// The WMA profile file "Wavorin.prx": one encoding profile per line, with its
// number (12 to 55), sample rate, channel count, bitrate and description.
// "#" starts a comment line. No FFmpeg here.

#include <istream>
#include <string>
#include <vector>

#include "engine/ffmpeg/FfmpegError.h"

// A failure of the WMA component itself (profiles, the order of its calls),
// with a readable message; what FFmpeg refuses comes as FfmpegError.
class CodecBoxError : public FfmpegError {
public:
    using FfmpegError::FfmpegError;
};

// One encoding profile of the profile file.
struct WmaProfile {
    int number = 0;     // 12 to 55
    int sampleRate = 0; // Hz
    int channels = 0;
    int bitrate = 0; // bit/s actually encoded
    std::string description;
};

// The profiles of a profile file's text, in file order; `name` is the file's
// name in messages. Throws CodecBoxError naming the line at fault.
std::vector<WmaProfile> ParseWmaProfiles(std::istream& in, const std::string& name);
// The same for a file on disk.
std::vector<WmaProfile> ReadWmaProfileFile(const std::string& path);
