#pragma once
// The text chunks of an AIFF file (NAME, AUTH, "(c) ", ANNO and the
// comments of COMT), which sox, ffmpeg and older programs write instead of an
// ID3 chunk.

#include <string>
#include <vector>

struct AiffText {
    std::string name, author, copyright; // UTF-8
    std::vector<std::string> annotations;
    bool Empty() const { return name.empty() && author.empty() && copyright.empty() && annotations.empty(); }
};

// Most bytes of one text chunk that are read; longer ones are cut there.
constexpr size_t kAiffTextMax = 1 << 20;

// Walks the chunks of an AIFF or AIFF-C file at `path`; an empty result for
// anything else. Never reads past the file or more than kAiffTextMax a chunk.
AiffText ReadAiffText(const std::string& path);
// The same over the file's bytes.
AiffText ParseAiffText(const std::string& bytes);
