#pragma once
// Finding audio files in folders, as the list's loaders and the console do.

#include <functional>
#include <string>
#include <vector>

// The extension words a folder scan looks for, from the Filter setting, in
// format-code order: "MP3" (bit value 2), "WMA" (4), "FLAC" (8), "OGG" and
// "OGA" (16), "OPUS" (32), "M4A" (64), "WAV" (128), "AIFF" and "AIF" (256).
std::vector<std::string> ScanExtensionsFromFilter(unsigned filter);

// A found file: its full path.
using FoundFile = std::function<void(const std::string& path)>;
// Asked between files; false stops the scan.
using KeepGoing = std::function<bool()>;
// Told of each folder as the scan enters it.
using EnteringFolder = std::function<void(const std::string& folder)>;

// Lists a folder's files grouped by extension in `extensions` order (case
// does not matter), then, with subfolders, each subfolder depth-first. Names
// within a group come in byte order. Folders reached twice (through links)
// are entered once, and `outputFolder` (where the batch writes) never: the
// outputs of one run are not the sources of the next.
void ScanFolder(const std::string& folder, bool withSubfolders, const std::vector<std::string>& extensions,
                const FoundFile& found, const KeepGoing& keepGoing = nullptr,
                const EnteringFolder& entering = nullptr, const std::string& outputFolder = {});

// The scan root recorded with the files a scan of `folder` finds: the folder
// as the found paths begin with it, ending in "/".
std::string ScanRootOf(const std::string& folder);

// Upper-cased text after the last "." of a file name (the whole name when it has none).
std::string UpperExtension(const std::string& name);
