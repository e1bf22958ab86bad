// The program module's entry (app/ProgramEntry.h): the window, the headless
// copy and the full command client.

#include "Version.h"
#include "app/CommandClient.h"
#include "app/Headless.h"
#include "app/ProgramEntry.h"
#include "app/Single.h"
#include "app/WindowStartup.h"
#include "core/CommandLine.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/Texts.h"

#include <cstdio>

extern "C" __attribute__((visibility("default"))) int velnaro_program_main(
    int argc, char* argv[], const VelnaroQuickTry* quick)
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
        return RunCommandClient(argc, argv, quick);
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
