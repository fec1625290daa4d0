#include "engine/EngineObjects.h"

#include <mpg123.h>
#include <mutex>
#include <sox.h>

namespace {

struct LibraryState {
    std::mutex mutex;
    bool up = false;
    int status = MPG123_OK;
    int holders = 0; // AudioLibraries guards alive
};

LibraryState& Libraries()
{
    static LibraryState state;
    return state;
}

int SetUp(LibraryState& l)
{
    if (!l.up) {
        l.status = mpg123_init();
        // libsox's "rate" effect needs the library set up before any chain runs.
        sox_globals_t* g = sox_get_globals();
        g->verbosity = 1; // failures only; the engine reports its own errors
        sox_init();
        l.up = true;
    }
    return l.status;
}

} // namespace

int InitAudioLibraries()
{
    LibraryState& l = Libraries();
    std::lock_guard<std::mutex> lock(l.mutex);
    return SetUp(l);
}

AudioLibraries::AudioLibraries()
{
    LibraryState& l = Libraries();
    std::lock_guard<std::mutex> lock(l.mutex);
    m_mpg123Status = SetUp(l);
    ++l.holders;
}

AudioLibraries::~AudioLibraries()
{
    // The last guard shuts them down, once; a later user sets them up again.
    LibraryState& l = Libraries();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (--l.holders > 0 || !l.up)
        return;
    sox_quit();
    mpg123_exit();
    l.up = false;
}

void Mpg123Delete::operator()(mpg123_handle* h) const { mpg123_delete(h); }

Mp3HandlePtr NewQuietMp3Handle()
{
    InitAudioLibraries();
    int err = MPG123_OK;
    Mp3HandlePtr h(mpg123_new(nullptr, &err));
    // Tags are TagLib's business: mpg123 only skips them, which keeps a tag
    // of a hundred thousand frames from costing minutes.
    if (h)
        mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
    return h;
}
