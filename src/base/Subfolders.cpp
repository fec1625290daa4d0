/*
 * Lists the visible subfolders of a folder for a folder tree. For each one it records whether it
 * has visible subfolders of its own, whether it is a link, and its compressed and encrypted inode
 * flags. Paths at or below the untouchable folders, and links leading there, are reported without
 * being opened. LexicallyNormal resolves link targets as text only, and HasShownSubfolder takes
 * over the descriptor it is handed and always closes it.
 */
#include "base/Subfolders.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Mounts.h"

namespace {

// A leading dot hides the entry, which also drops "." and "..".
bool IsShownName(const char* name) { return name[0] != '.'; }

// Whether the entry `name` of the open folder `dirFd` is a folder (through a
// link, too); `linked` tells whether it was a link.
bool IsFolderEntry(int dirFd, const dirent* e, bool& linked)
{
    // d_type usually answers without a stat, and only links and unknown types need one.
    linked = e->d_type == DT_LNK;
    if (e->d_type == DT_DIR)
        return true;
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
        return false;
    struct stat st {};
    // Some file systems leave d_type as DT_UNKNOWN, so the entry itself is examined without
    // following links.
    if (e->d_type == DT_UNKNOWN) {
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISDIR(st.st_mode))
            return true;
        if (!S_ISLNK(st.st_mode))
            return false;
        linked = true;
    }
    // This second fstatat follows the link to see whether it leads to a folder.
    return ::fstatat(dirFd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool HasShownSubfolder(int dirFd)
{
    DIR* d = ::fdopendir(dirFd);
    if (!d) {
        ::close(dirFd);
        return false;
    }
    bool found = false;
    while (!found) {
        const dirent* e = ::readdir(d);
        if (!e)
            break;
        bool linked = false;
        found = IsShownName(e->d_name) && IsFolderEntry(::dirfd(d), e, linked);
    }
    ::closedir(d);
    return found;
}

// Where a link in `folder` leads, as a path (no file-system access beyond
// reading the link itself).
std::string LinkTarget(int dirFd, const std::string& folder, const char* name)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlinkat(dirFd, name, buf, sizeof buf - 1);
    if (n <= 0)
        return "";
    std::string target(buf, size_t(n));
    // A relative target is taken from the link's own folder.
    if (target[0] != '/')
        target = folder + "/" + target;
    return LexicallyNormal(target);
}

bool IsUntouchable(const std::string& path, const std::vector<std::string>& untouchable)
{
    for (const std::string& u : untouchable)
        if (IsPathAtOrBelow(path, u))
            return true;
    return false;
}

} // namespace

std::string LexicallyNormal(const std::string& path)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        const size_t slash = path.find('/', i);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string part = path.substr(i, end - i);
        // ".." above the root is dropped, so "/a/../../b" gives "/b". Output is always absolute:
        // "a/./b//c" gives "/a/b/c".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

void ReadInodeFlags(int fd, bool& compressed, bool& encrypted)
{
    int flags = 0;
    compressed = encrypted = false;
    // On a file system without inode flags the ioctl fails and both flags stay false.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        return;
    compressed = (flags & FS_COMPR_FL) != 0;
    encrypted = (flags & FS_ENCRYPT_FL) != 0;
}

bool ListSubfolders(const std::string& folder, std::vector<SubfolderEntry>& out,
                    const std::vector<std::string>& untouchable)
{
    out.clear();
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return false;
    const int dirFd = ::dirfd(d);
    // Inside an untouchable mount the listing has already touched it.
    std::vector<std::string> avoid;
    // An untouchable folder that contains this folder is dropped from the check, or every child
    // would match it and go unread.
    for (const std::string& u : untouchable)
        if (!IsPathAtOrBelow(folder, u))
            avoid.push_back(u);
    const std::string base = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    // With root, the prefix is "/" alone, so children become "/x" rather than "//x".
    const std::string prefix = base == "/" ? "/" : base + "/";
    while (const dirent* e = ::readdir(d)) {
        if (!IsShownName(e->d_name))
            continue;
        SubfolderEntry entry;
        entry.name = e->d_name;
        const std::string path = prefix + entry.name;
        if (IsUntouchable(path, avoid)) {
            // A mount point of a share or of removable media: shown, never opened.
            entry.hasChildren = true;
            out.push_back(std::move(entry));
            continue;
        }
        // Link targets are checked before IsFolderEntry, which would stat through the link and
        // wake the share.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
                IsUntouchable(LinkTarget(dirFd, base, e->d_name), avoid)) {
                entry.isLink = true;
                entry.hasChildren = true;
                out.push_back(std::move(entry));
                continue;
            }
        }
        if (!IsFolderEntry(dirFd, e, entry.isLink))
            continue;
        // O_NONBLOCK keeps the open from waiting.
        const int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            ReadInodeFlags(fd, entry.compressed, entry.encrypted);
            entry.hasChildren = HasShownSubfolder(fd); // takes the descriptor
        }
        out.push_back(std::move(entry));
    }
    // errno is saved across closedir, so callers see the value readdir left.
    const int err = errno;
    ::closedir(d);
    errno = err;
    return true;
}

bool HasSubfolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    // A folder that does not open gives false. Otherwise HasShownSubfolder closes the descriptor.
    return fd >= 0 && HasShownSubfolder(fd);
}
