// mpg123 fails to open a file only when the file vanishes or loses its
// permissions after the source check. This program makes that moment
// reproducible: it fails the second open() of one marked path.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>

#include "PipelineHarness.h"
#include "base/Types.h"

namespace {
std::atomic<int> g_marked_opens{0};
std::string g_marked_path;
} // namespace

static int FaultyOpen(const char* symbol, const char* path, int flags, va_list ap)
{
    using OpenFn = int (*)(const char*, int, ...);
    static OpenFn real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, symbol));
    const mode_t mode = (flags & O_CREAT) ? mode_t(va_arg(ap, int)) : 0;
    if (!g_marked_path.empty() && g_marked_path == path && ++g_marked_opens > 1) {
        errno = EACCES;
        return -1;
    }
    return real(path, flags, mode);
}

extern "C" int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int r = FaultyOpen("open", path, flags, ap);
    va_end(ap);
    return r;
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int r = FaultyOpen("open64", path, flags, ap);
    va_end(ap);
    return r;
}

namespace {

TEST(Mp3Pipeline, SourceThatMpg123CannotOpenStopsWithItsError)
{
    TempDir dir;
    Pipeline p;
    g_marked_path = Fixture("stereo44k_3s.mp3");
    const std::string out = dir.file("out.mp3");
    ASSERT_TRUE(p.Run(MakeTask(g_marked_path, AudioFormat::Mp3, 44100, 2, out, AudioFormat::Mp3, 44100, 2, 3.0)));
    g_marked_path.clear();

    ASSERT_GE(g_marked_opens.load(), 2) << "the source check and mpg123 should both have opened the file";
    EXPECT_FALSE(p.convertResult);
    const auto errors = p.reporter.Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front().rfind("Trouble with mpg123: ", 0), 0u) << errors.front();
    EXPECT_NE(errors.front().find("File access error"), std::string::npos) << errors.front();
    // The encoder had started; it finishes an empty stream and counts nothing.
    EXPECT_EQ(p.job.m_fileSamplesDone.load(), 0u);
}

} // namespace
