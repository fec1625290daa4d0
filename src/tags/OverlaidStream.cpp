/*
 * A TagLib file stream whose reads pass through a ByteOverlay built once, in the constructor, from
 * the same path; if that file cannot be opened or is not regular, reads pass unchanged.
 */
#include "tags/OverlaidStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OverlaidStream::OverlaidStream(const std::string& path) : TagLib::FileStream(path.c_str(), true)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        m_overlay = LeaveOutOversizedFields(ReadFromFd(fd), uint64_t(st.st_size));
    ::close(fd);
}

TagLib::ByteVector OverlaidStream::readBlock(unsigned long length)
{
    // Taken before reading, since the read moves the position the patches are placed by.
    const long at = tell();
    TagLib::ByteVector block = TagLib::FileStream::readBlock(length);
    if (!m_overlay.Empty() && at >= 0 && !block.isEmpty())
        m_overlay.Apply(uint64_t(at), reinterpret_cast<unsigned char*>(block.data()), block.size());
    return block;
}
