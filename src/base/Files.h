#pragma once
// File-system questions and the program's own files.

#include <string>

// Whether anything (file, folder, dangling link target excluded) stands at
// `path`; whether it is a folder.
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);

// Whether any directory entry has this name: a file, a folder, a link (even
// one that leads nowhere).
bool EntryExists(const std::string& path);

// "" when `path` is a regular file (or a link to one) that opens for reading
// right now; otherwise why not, as a user reads it ("No such file or
// directory", "Is a directory", "Not a regular file"). Never blocks: a FIFO
// or a device is refused without being opened for reading.
std::string ReadableFileProblem(const std::string& path);

// Creates `path` as a new, empty file and opens it for writing; never over an
// existing entry and never through a link. The descriptor, or -1 with errno.
int CreateNewFile(const std::string& path);

// A path's folder with its trailing "/" ("" when there is none), and its name.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// Creates a folder and every missing parent; true when the whole path is a
// folder afterwards. Stops where the file system refuses a name.
bool CreateFolderRecursive(const std::string& path);

// Renames `from` to `to` when nothing stands at `to`; 0, else the errno
// (EEXIST when the name is taken). A folder may change the case of its name
// on a file system that ignores case.
int RenameNoReplace(const std::string& from, const std::string& to);

// Gives the file `from` the name `to` when nothing stands at `to`, in one
// atomic step; 0, else the errno (EEXIST when the name is taken). Where the
// file system refuses RENAME_NOREPLACE (NFS, CIFS, some FUSE file systems) it
// falls back to link + unlink, which are atomic there too.
int MoveFileNoReplace(const std::string& from, const std::string& to);
// The fallback alone: a second name by link(), then the first one removed.
int LinkThenUnlink(const std::string& from, const std::string& to);

// Deletes `path` and everything below it for good; 0, else the errno of the
// first failure. Links are removed, never followed, and nothing on another
// file system (a share mounted inside) is entered: such a mount point stays
// and the deletion fails with EBUSY.
int RemoveTree(const std::string& path);

// Where the program finds its data files (Wavorin.prx, Help.html): the
// executable's folder first, then ../share/wavorin beside it, then the
// configured <prefix>/share/wavorin. "" when in none.
std::string FindProgramFile(const std::string& name);
// The folder of the running executable, without a trailing "/".
std::string ProgramFolder();
