#include "engine/EngineObjects.h"

#include <mpg123.h>
#include <mutex>
#include <sox.h>

void InitAudioLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mpg123_init();
        // libsox's "rate" effect needs the library set up before any chain runs.
        sox_globals_t* g = sox_get_globals();
        g->verbosity = 1; // failures only; the engine reports its own errors
        sox_init();
    });
}

void ShutdownAudioLibraries() { sox_quit(); }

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
