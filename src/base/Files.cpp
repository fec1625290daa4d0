#include "base/Files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef WAVORIN_SHARE_DIR
#define WAVORIN_SHARE_DIR "/usr/local/share/wavorin"
#endif

bool PathExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EntryExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string ReadableFileProblem(const std::string& path)
{
    // Non-blocking: opening a FIFO for reading would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::strerror(errno);
    struct stat st {};
    std::string problem;
    if (::fstat(fd, &st) != 0)
        problem = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        problem = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode))
        problem = "Not a regular file";
    ::close(fd);
    return problem;
}

int CreateNewFile(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool CreateFolderRecursive(const std::string& path)
{
    if (path.empty() || path.size() >= 4096)
        return false;
    std::string full = path;
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();

    size_t cut = full.size();
    size_t existing = 0; // length of the longest prefix known to exist
    for (;;) {
        const std::string part = full.substr(0, cut);
        if (::mkdir(part.c_str(), 0777) != 0) {
            if (errno == ENOENT) {
                // A parent is missing: try one level up first. If that parent
                // is already known to exist, the file system refuses the name.
                const size_t sep = cut > 0 ? full.rfind('/', cut - 1) : std::string::npos;
                if (sep == std::string::npos || sep == 0 || sep <= existing)
                    return false;
                cut = sep;
                continue;
            }
            if (errno != EEXIST)
                return false;
        }
        existing = cut;
        if (cut == full.size())
            break;
        const size_t next = full.find('/', cut + 1);
        cut = next == std::string::npos ? full.size() : next;
    }
    return IsDirectory(full);
}

namespace {
bool IsReadableFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}
} // namespace

std::string ProgramFolder()
{
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return ".";
    std::string folder = FolderOf(std::string(exe, size_t(n)));
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string FindProgramFile(const std::string& name)
{
    const std::string folder = ProgramFolder();
    // Next to the executable (the build tree), beside an installed bin/
    // wherever the prefix went, then the configured prefix.
    for (const std::string& candidate : {folder + "/" + name, folder + "/../share/wavorin/" + name,
                                         std::string(WAVORIN_SHARE_DIR) + "/" + name})
        if (IsReadableFile(candidate))
            return candidate;
    return "";
}

int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EEXIST) {
        // On a file system that ignores case (a FAT stick) "music" is "Music":
        // a new spelling of the same entry is no clash.
        struct stat a {}, b {};
        if (::lstat(from.c_str(), &a) == 0 && ::lstat(to.c_str(), &b) == 0 && S_ISDIR(a.st_mode) &&
            a.st_dev == b.st_dev && a.st_ino == b.st_ino && from != to)
            return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        return EEXIST;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the flag (some shares): look first, then rename.
    if (EntryExists(to))
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int LinkThenUnlink(const std::string& from, const std::string& to)
{
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    // The new name holds the file now; a first name that stays is only a
    // hidden leftover, never a loss.
    ::unlink(from.c_str());
    return 0;
}

int MoveFileNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)
        return LinkThenUnlink(from, to);
    return err;
}

namespace {
// Removes `name` in the open folder `parentFd`; folders on another device
// than `dev` are mount points and are left alone.
int RemoveAt(int parentFd, const char* name, dev_t dev)
{
    struct stat st {};
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parentFd, name, 0) == 0 ? 0 : errno;
    if (st.st_dev != dev)
        return EBUSY;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    int first = 0;
    for (const std::string& n : names) {
        const int err = RemoveAt(::dirfd(d), n.c_str(), dev);
        if (err != 0 && first == 0)
            first = err;
    }
    ::closedir(d);
    if (first != 0)
        return first;
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}
} // namespace

int RemoveTree(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno;
    return RemoveAt(AT_FDCWD, path.c_str(), st.st_dev);
}
