// The head of the pipeline: the source check and the MP3 decoding stage.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/ConvJob.h"
#include "engine/ConversionTask.h"
#include "engine/EngineObjects.h"
#include "engine/EngineTypes.h"

// Opens the path read-only only to test it; errno is taken at once, before fstat or close can
// change it. A directory opens without error, so it is reported as EISDIR. Any failure posts a
// File Error with the system's message and returns false.
bool CConversionTask::CheckSourceReadable(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
            err = EISDIR;
        ::close(fd);
    }
    if (err == 0)
        return true;
    m_job->PostError(StrFormat("File Error: %s: %s", path.c_str(), std::strerror(err)));
    return false;
}

bool CConversionTask::DecodeMp3()
{
    mpg123_handle* h = m_engine->DecoderMp3Handle;
    ConvJob& job = *m_job;
    SampleRing& ring = m_engine->DecodedRing;

    // Clearing every accepted format first leaves only the one set next: the source's rate and
    // channels as signed 32-bit samples.
    mpg123_format_none(h);
    if (mpg123_format(h, m_sourceRate, m_sourceChannels, MPG123_ENC_SIGNED_32) != MPG123_OK) {
        job.PostError("Invalid Format!");
        return false;
    }
    if (mpg123_format_support(h, m_sourceRate, MPG123_ENC_SIGNED_32) == 0) {
        job.PostError("Invalid Format!");
        return false;
    }
    if (mpg123_open(h, m_sourcePath.c_str()) != MPG123_OK) {
        job.PostError(StrFormat("Trouble with mpg123: %s", mpg123_strerror(h)));
        mpg123_close(h);
        return false;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_getformat(h, &rate, &channels, &encoding);

    const size_t blockBytes = mpg123_outblock(h);
    // mpg123_outblock gives bytes and each sample is four bytes, so this is the block size in
    // samples.
    const uint32_t blockSamples = uint32_t(blockBytes / 4);
    std::vector<int32_t> buffer(blockSamples);

    while (job.m_running) {
        // Reads only when a whole block fits, so Write never gets more than the ring has room for;
        // otherwise it waits a millisecond.
        if (ring.FreeSpace() < blockSamples) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        size_t done = 0;
        const int ret = mpg123_read(h, reinterpret_cast<unsigned char*>(buffer.data()), blockSamples * 4, &done);
        const uint32_t n = uint32_t(done / 4);
        for (uint32_t i = 0; i < n; ++i)
            buffer[i] = int32_t(uint32_t(buffer[i]) & SampleMask);
        ring.Write(buffer.data(), n);
        // Any result other than MPG123_OK, the end of the stream included, stops the loop after
        // the samples that read returned are written.
        if (ret != MPG123_OK)
            break;
    }
    mpg123_close(h);
    return true;
}
