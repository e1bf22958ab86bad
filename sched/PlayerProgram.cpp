#include "sched/PlayerProgram.h"

#include "core/Settings.h"
#include "platform/CommandLineSplit.h"

#include <cstdlib>
#include <string_view>

extern char** environ;

namespace {

bool StartsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool HasGraphicalSession()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

std::vector<std::string> PlayerArgv(const std::string& commandLine, PlayerUse use, bool hidden)
{
    std::vector<std::string> split = SplitCommandLine(commandLine);
    if (split.empty() || split.front().empty())
        return {};
    std::vector<std::string> argv;
    argv.reserve(split.size() + 3);
    argv.push_back(split.front());
    if (use == PlayerUse::View || !hidden) {
        // A shown player asks nothing and opens no error windows of its own:
        // no first-run network policy question, no "Audio output failed" box
        // over everything on a machine without sound.
        argv.insert(argv.end(), ShownPlayerOptions.begin(), ShownPlayerOptions.end());
    } else {
        argv.emplace_back("--intf=dummy");
    }
    if (use == PlayerUse::View) {
        argv.insert(argv.end(), split.begin() + 1, split.end());
        return argv;
    }
    for (size_t i = 1; i < split.size(); ++i) {
        const std::string& arg = split[i];
        if (arg == ":novideo") {
            argv.emplace_back(":no-sout-video");
        } else if (arg == ":noaudio") {
            argv.emplace_back(":no-sout-audio");
        } else {
            argv.push_back(arg);
            if (StartsWith(arg, ":audio-track=") && (i + 1 >= split.size() || split[i + 1] != ":no-sout-all"))
                argv.emplace_back(":no-sout-all");
        }
    }
    return argv;
}

namespace {

// A hidden player gets no display to open windows on.
bool PassedToPlayer(bool hidden, std::string_view entry)
{
    return !hidden || !(entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY="));
}

} // namespace

std::vector<std::string> PlayerEnvironment(bool hidden, const std::vector<std::string>& environment)
{
    std::vector<std::string> result;
    result.reserve(environment.size());
    for (const std::string& entry : environment)
        if (PassedToPlayer(hidden, entry))
            result.push_back(entry);
    return result;
}

std::vector<std::string> PlayerEnvironment(bool hidden)
{
    // Straight from ours, without a copy of it first: this runs between a
    // recording's due time and its player's start.
    size_t count = 0;
    while (environ && environ[count])
        ++count;
    std::vector<std::string> result;
    result.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (PassedToPlayer(hidden, environ[i]))
            result.emplace_back(environ[i]);
    return result;
}

bool PlayerRunsHidden(PlayerUse use)
{
    if (use == PlayerUse::View)
        return false;
    return !DisplayRec || !HasGraphicalSession();
}
