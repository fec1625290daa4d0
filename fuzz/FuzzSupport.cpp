/*
 * Gives each fuzz process one scratch folder, in /dev/shm when it is writable and otherwise /tmp.
 * It writes input bytes to files there and maps a selector byte to one of eight source extensions.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

const std::string& ScratchFolder()
{
    // Made once per process; a failed mkdtemp throws.
    static const std::string folder = [] {
        const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string tmpl = std::string(shm) + "/wavorin-fuzz-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        return tmpl;
    }();
    return folder;
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

const char* SourceExtension(uint8_t selector)
{
    static const char* const extensions[] = {"mp3", "wma", "flac", "ogg", "opus", "m4a", "wav", "aiff"};
    // The selector is taken modulo 8, so 10 gives "flac".
    return extensions[selector % 8];
}
