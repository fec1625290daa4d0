#pragma once
// File-system questions and the program's own files.

#include <string>

// Whether anything (file, folder, dangling link target excluded) stands at
// `path`; whether it is a folder.
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);

// 0 when `path` opens for reading right now and is not a folder; otherwise
// the errno value that says why (EISDIR for a folder).
int OpenForReadingError(const std::string& path);

// A path's folder with its trailing "/" ("" when there is none), and its name.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// Creates a folder and every missing parent; true when the whole path is a
// folder afterwards. Stops where the file system refuses a name.
bool CreateFolderRecursive(const std::string& path);

// Where the program finds its data files (Wavorin.prx, Help.html): the
// executable's folder first, then <prefix>/share/wavorin. "" when in neither.
std::string FindProgramFile(const std::string& name);
