#include "base/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        const std::string candidate = FolderOf(std::string(exe, size_t(n))) + name;
        if (IsReadableFile(candidate))
            return candidate;
    }
    const std::string installed = std::string(WAVORIN_SHARE_DIR) + "/" + name;
    if (IsReadableFile(installed))
        return installed;
    return "";
}
