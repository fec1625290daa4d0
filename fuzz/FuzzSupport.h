#pragma once
// What the fuzz targets share: a scratch folder of their own and a platform
// that shows nothing.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Platform.h"

class QuietPlatform : public Platform {
public:
    void Message(const std::string&, MsgIcon) override {}
    bool OpenUrl(const std::string&) override { return false; }
    bool OpenFolder(const std::string&) override { return false; }
};

// A folder for this process's scratch files, made on first use.
const std::string& ScratchFolder();

// The extension of the source type a selector byte names: 0 mp3, 1 wma,
// 2 flac, 3 ogg, 4 opus, 5 m4a, 6 wav, 7 aiff (then again from mp3).
const char* SourceExtension(uint8_t selector);

// Writes the bytes to `path` (replacing what was there).
void WriteBytes(const std::string& path, const uint8_t* data, size_t size);
