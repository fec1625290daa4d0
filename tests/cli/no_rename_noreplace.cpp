// Preloaded into wavorin-cli by a test: renameat2 with RENAME_NOREPLACE is
// refused as NFS and CIFS refuse it, and each refusal is counted in the file
// that WAVORIN_TEST_REFUSALS names, so the test knows the other way was taken.

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int renameat2(int oldDir, const char* oldPath, int newDir, const char* newPath, unsigned int flags)
{
    if (!(flags & RENAME_NOREPLACE))
        return int(syscall(SYS_renameat2, oldDir, oldPath, newDir, newPath, flags));
    if (const char* log = std::getenv("WAVORIN_TEST_REFUSALS")) {
        const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!write(fd, "x", 1);
            close(fd);
        }
    }
    errno = EINVAL;
    return -1;
}
