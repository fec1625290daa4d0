// wavorin-cli: the converter without a window.
#include <cstdio>
#include <cstring>

static void PrintUsage()
{
    std::printf("Usage: wavorin-cli [options] PATH...\n"
                "Converts MP3 and WMA files with the settings of Wavorin.\n\n"
                "  --help      show this help\n"
                "  --version   show the version\n");
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("wavorin-cli %s\n", WAVORIN_VERSION);
            return 0;
        }
    }
    PrintUsage();
    return argc > 1 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
}
