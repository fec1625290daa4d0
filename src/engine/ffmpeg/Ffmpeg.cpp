/*
 * Implements the FFmpeg helpers the readers and writers share. A log callback keeps the last error
 * line of each thread, and Fail turns that line, or the error code's text, into an FfmpegError.
 * Layout and SampleBuffers free their FFmpeg allocations when they go. FdOutput lets a muxer write
 * through a descriptor with its own write and seek callbacks. SilenceLogging has to run before
 * Fail can quote FFmpeg's words, and ClearLastError before a call so that the quoted line belongs
 * to that call.
 */
#include "engine/ffmpeg/Ffmpeg.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace ffmpeg {

namespace {

// The last error line FFmpeg reported on this thread, so that our messages
// can say why a call failed. A plain array: a component closed while the
// process exits may still clear it after the thread's objects are gone.
thread_local char t_lastError[512];

void QuietLogCallback(void* avcl, int level, const char* fmt, va_list vl)
{
    // Higher levels are less severe, so only errors and worse are kept.
    if (level > AV_LOG_ERROR)
        return;
    // The line buffer is the same size as t_lastError, so the trimmed line and its terminator
    // always fit.
    char line[sizeof t_lastError];
    int printPrefix = 1;
    // printPrefix 1 asks for the "[name @ address] " prefix, which Fail strips off again.
    av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &printPrefix);
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' '))
        --n;
    // A line that is empty after trimming leaves the previous error in place.
    if (n > 0) {
        std::memcpy(t_lastError, line, n);
        t_lastError[n] = '\0';
    }
}

std::string ErrorText(int err)
{
    // Zero-initialised so that the text is terminated even when av_strerror writes nothing.
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

} // namespace

void Layout::Default(Layout& out, int channels)
{
    // Releases any layout held before so that overwriting it leaks nothing.
    av_channel_layout_uninit(out.get());
    av_channel_layout_default(out.get(), channels);
}

void Layout::KnownOrderOf(const AVChannelLayout& in, Layout& out)
{
    av_channel_layout_uninit(out.get());
    // A layout with an unspecified order, or one that fails the check, is replaced by the default
    // for its channel count, for example stereo for two channels.
    if (in.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&in) == 0)
        av_channel_layout_default(out.get(), in.nb_channels);
    else
        av_channel_layout_copy(out.get(), &in);
}

int SampleBuffers::Allocate(int channels, int frames, AVSampleFormat format)
{
    Free();
    // All planes share one allocation starting at m_data[0], which is why Free releases m_data[0]
    // before the pointer array.
    const int r = av_samples_alloc_array_and_samples(&m_data, nullptr, channels, frames, format, 0);
    if (r >= 0)
        m_frames = frames;
    return r;
}

void SampleBuffers::Free()
{
    if (m_data) {
        av_freep(&m_data[0]);
        av_freep(&m_data);
    }
    m_frames = 0;
}

void SilenceLogging()
{
    static std::once_flag once;
    // call_once installs the callback once per process, even when readers open on several threads
    // at the same time.
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_log_set_callback(QuietLogCallback);
    });
}

void ClearLastError() { t_lastError[0] = '\0'; }

void Fail(const std::string& what, int err)
{
    std::string why = t_lastError[0] ? std::string(t_lastError) : ErrorText(err);
    // Cleared so that the next failure does not quote this line again.
    ClearLastError();
    // FFmpeg's lines start with a "[codec @ 0x...] " prefix that means nothing to a user.
    if (!why.empty() && why.front() == '[') {
        // For example, "[flac @ 0x...] invalid sync code" becomes "invalid sync code".
        const auto end = why.find("] ");
        if (end != std::string::npos)
            why.erase(0, end + 2);
    }
    throw FfmpegError(what + ": " + why);
}


int FdOutput::Attach(AVFormatContext* oc, int fd)
{
    // The descriptor is stored first, so that Release also closes it when allocation fails below.
    m_fd = fd;
    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    // The write flag is 1 and there is no read callback. this is the opaque pointer that Write and
    // Seek use to find the descriptor.
    AVIOContext* pb = buffer ? avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &Write, &Seek) : nullptr;
    if (!pb) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    m_oc = oc;
    oc->pb = pb;
    // The flag keeps OutputCloser from closing pb, which is freed here by Release instead.
    oc->flags |= AVFMT_FLAG_CUSTOM_IO;
    return 0;
}

int FdOutput::Close()
{
    int r = 0;
    if (m_oc && m_oc->pb) {
        // The flush pushes buffered bytes to the descriptor, and pb->error then holds the first
        // write failure.
        avio_flush(m_oc->pb);
        r = m_oc->pb->error;
    }
    // The descriptor is taken out before Release, so that this function closes it and can see
    // close's errno. A close failure is reported only when no write failed first.
    const int fd = m_fd;
    m_fd = -1;
    Release();
    if (fd >= 0 && ::close(fd) != 0 && r >= 0)
        r = AVERROR(errno);
    return r;
}

void FdOutput::Release()
{
    if (m_oc && m_oc->pb) {
        // The buffer is freed through pb->buffer, which FFmpeg may have replaced.
        av_freep(&m_oc->pb->buffer);
        avio_context_free(&m_oc->pb);
    }
    m_oc = nullptr;
    // After Close this finds -1 and closes nothing.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int FdOutput::Write(void* opaque, uint8_t* data, int size)
{
    const int fd = static_cast<FdOutput*>(opaque)->m_fd;
    int done = 0;
    while (done < size) {
        // write may write only part of the data, so the loop continues until all size bytes are
        // out and retries on EINTR.
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        done += int(n);
    }
    return size;
}

int64_t FdOutput::Seek(void* opaque, int64_t offset, int whence)
{
    const int fd = static_cast<FdOutput*>(opaque)->m_fd;
    // AVSEEK_SIZE is answered with fstat's size without moving.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    // The SEEK_* values pass straight to lseek once AVSEEK_FORCE is masked off.
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

} // namespace ffmpeg
