// Velnaro: records television channels from network streams on a schedule.

#include "Version.h"
#include "app/CommandClient.h"
#include "app/Headless.h"
#include "app/Single.h"
#include "app/WindowStartup.h"
#include "core/CommandLine.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/Texts.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    const ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // A mistake in a command is reported in the user's language by the command itself.
    if (!parsed.error.empty() && parsed.mode != RunMode::Command) {
        std::fprintf(stderr, "velnaro: %s\n", parsed.error.c_str());
        return ExitUsage;
    }
    switch (parsed.mode) {
    case RunMode::Help:
        LoadSettings();
        ApplyLanguageSetting();
        std::fputs(ProgramHelpText().c_str(), stdout);
        return ExitDone;
    case RunMode::Version:
        std::printf("velnaro %s\n", VELNARO_VERSION);
        return ExitDone;
    case RunMode::Command:
        return RunCommandClient(argc, argv);
    case RunMode::Headless:
        // One copy per user, window or headless; no lock at all, no copy.
        if (SingleLockUnavailable())
            return ReportSingleLockUnavailable(argc, argv);
        if (!Single()) {
            std::fprintf(stderr, "velnaro: %s\n", Text("cli.already-runs").c_str());
            return ExitDone;
        }
        return RunHeadless(argc, argv);
    case RunMode::Window:
        break;
    }
    // Before anything else: a second copy brings the first one's window up
    // and ends, without a window of its own.
    if (SingleLockUnavailable())
        return ReportSingleLockUnavailable(argc, argv);
    if (!Single() && AskRunningCopyToShow(parsed.windowArguments))
        return ExitDone;
    return RunWindow(argc, argv);
}
