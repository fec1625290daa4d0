#pragma once
// A folder's subfolders as the folder tree shows them: hidden (dot) folders
// left out, links to folders kept, and for each whether it has subfolders of
// its own and whether the file system stores it compressed or encrypted.

#include <string>
#include <vector>

struct SubfolderEntry {
    std::string name;
    bool hasChildren = false;
    bool isLink = false; // a symbolic link to a folder
    bool compressed = false;
    bool encrypted = false;
};

// Fills `out` with the subfolders of `folder` in directory order. Subfolders
// at or below one of `untouchable` (mount points of network shares and
// removable media), or links into them, are listed without being opened:
// they count as having children (an untouchable mount that holds `folder`
// itself is ignored: listing it has touched it already). False, with errno, when `folder` cannot be
// read (ENOENT or ENOTDIR: it is gone).
bool ListSubfolders(const std::string& folder, std::vector<SubfolderEntry>& out,
                    const std::vector<std::string>& untouchable = {});

// Whether `folder` holds at least one subfolder that the tree would show.
bool HasSubfolder(const std::string& folder);

// The compressed and encrypted inode flags of an open folder or file.
void ReadInodeFlags(int fd, bool& compressed, bool& encrypted);

// `path` without "." and ".." components and repeated "/" (no file-system
// access; "/a/b/../c" is "/a/c").
std::string LexicallyNormal(const std::string& path);
