#pragma once
// The Vorbis comments of a FLAC file as the bytes they hold, for the values
// that are not UTF-8: TagLib drops those, yet they are a person's titles.

#include <string>
#include <utility>
#include <vector>

// Field name (as written) and value bytes, in file order. Empty for anything
// but a FLAC file; never reads past the file or past its comment block.
std::vector<std::pair<std::string, std::string>> ReadFlacComments(const std::string& path);
std::vector<std::pair<std::string, std::string>> ParseFlacComments(const std::string& bytes);
