#pragma once
// Bytes laid over a file's own before a library reads it. FFmpeg and TagLib
// are shown the file without the tag contents that would cost them unbounded
// time or memory; the file itself is never changed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Largest text field and picture the tag reader takes; larger ones are left
// out with a warning, so a hostile tag cannot take memory without bound.
constexpr size_t kMaxTextField = size_t(1) << 20;
constexpr size_t kMaxPicture = size_t(64) << 20;

// The ID an ID3v2 frame left out for its size is shown with: TagLib reads it
// as an unknown frame without decoding it, and the tag reader drops it.
constexpr char kLeftOutFrameId[] = "XWVL";

struct ByteOverlay {
    struct Patch {
        uint64_t offset = 0;
        std::string bytes;
    };
    std::vector<Patch> patches;        // by offset, never overlapping
    std::vector<std::string> leftOut;  // names of the fields left out

    bool Empty() const { return patches.empty(); }
    // Lays the patches over `n` bytes read at `offset`.
    void Apply(uint64_t offset, unsigned char* buf, size_t n) const;
};

// Reads up to `size` bytes at `offset`; fewer at the end of the file.
using ReadAt = std::function<std::string(uint64_t offset, size_t size)>;

// For the decoder, which files every comment in a dictionary whose insertions
// slow down as it grows: FLAC comment blocks read as padding, the comment
// headers of Ogg Vorbis and Opus streams as holding no comments, and the
// attribute objects of an ASF (WMA) header as padding objects.
ByteOverlay HideCommentsFromDecoder(const ReadAt& read, uint64_t size);

// For the tag reader: fields larger than the limits above are left out of an
// ID3v2 tag at the start of the file and of Ogg Vorbis and Opus comment
// headers. Other formats bound their fields themselves (FLAC blocks are at
// most 16 MB) or are read as they are.
ByteOverlay LeaveOutOversizedFields(const ReadAt& read, uint64_t size);

// The comment header of an Ogg file's first Vorbis or Opus stream from its
// vendor length on, laid out as a FLAC comment block; empty when there is none.
std::string OggCommentHeader(const ReadAt& read, uint64_t size);

// Reads from an open file descriptor.
ReadAt ReadFromFd(int fd);
