// Velnaro: records television channels from network streams on a schedule.

#include "Version.h"
#include "app/Single.h"
#include "app/WindowStartup.h"

#include <cstdio>
#include <cstring>

namespace {

void printHelp()
{
    std::printf("Usage: velnaro [/MIN]\n"
                "Records television channels from network streams to files on a schedule,\n"
                "with the VLC media player.\n\n"
                "  /MIN, /min     start hidden in the notification area\n"
                "  --help         show this help and exit\n"
                "  --version      show the version and exit\n");
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        printHelp();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("velnaro %s\n", VELNARO_VERSION);
        return 0;
    }
    // Before anything else: a second copy ends at once, without a window.
    if (!Single())
        return 0;

    return RunWindow(argc, argv);
}
