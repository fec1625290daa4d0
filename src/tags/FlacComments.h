#pragma once
// The Vorbis comments of a FLAC or Ogg file as the bytes they hold, for the
// values that are not UTF-8: TagLib drops those, yet they are a person's titles.

#include <string>
#include <utility>
#include <vector>

// Field name (as written) and value bytes, in file order. Empty for anything
// but a FLAC file; never reads past the file or past its comment block.
std::vector<std::pair<std::string, std::string>> ReadFlacComments(const std::string& path);
std::vector<std::pair<std::string, std::string>> ParseFlacComments(const std::string& bytes);
// The same for the first Vorbis or Opus stream of an Ogg file. Fields over
// kMaxTextField are left out here as for TagLib.
std::vector<std::pair<std::string, std::string>> ReadOggComments(const std::string& path);
