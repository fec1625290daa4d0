#pragma once
// A file opened for TagLib with its oversized tag fields left out (see
// ByteOverlay): what TagLib reads of it stays bounded by the file's size.

#include <string>
#include <taglib/tfilestream.h>
#include <vector>

#include "tags/ByteOverlay.h"

class OverlaidStream : public TagLib::FileStream {
public:
    explicit OverlaidStream(const std::string& path);
    TagLib::ByteVector readBlock(unsigned long length) override;
    // Names of the fields left out, for the warning.
    const std::vector<std::string>& LeftOut() const { return m_overlay.leftOut; }

private:
    ByteOverlay m_overlay;
};
