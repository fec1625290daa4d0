#pragma once
// Every failure of the FFmpeg layer (reading a source, writing an ASF file),
// with FFmpeg's own words where it gave any. No FFmpeg headers here.

#include <stdexcept>

class FfmpegError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
