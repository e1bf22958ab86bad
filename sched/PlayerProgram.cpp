/*
 * Turns a finished player command line into the argument list and environment of a VLC process,
 * and decides whether a recording is hidden and whether two addresses compete for one port. The
 * same hidden flag goes to PlayerArgv and PlayerEnvironment: the first selects the interface, the
 * second withholds the display, so both need the same value for one process. Nothing is stored
 * here; the results depend on the arguments, DisplayRec and the process environment.
 */
#include "sched/PlayerProgram.h"

#include "core/Settings.h"
#include "platform/CommandLineSplit.h"
#include "sched/PlayerMessages.h"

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
    // A variable that is set but empty counts as no session.
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

std::vector<std::string> PlayerArgv(const std::string& commandLine, PlayerUse use, bool hidden)
{
    std::vector<std::string> split = SplitCommandLine(commandLine);
    // The caller gets an empty list rather than one without a program, so it has to check before
    // starting anything.
    if (split.empty() || split.front().empty())
        return {};
    std::vector<std::string> argv;
    // Four covers the two shown-player options, the own-instance option and the messages option;
    // an inserted ":no-sout-all" may still make the vector grow.
    argv.reserve(split.size() + 4);
    argv.push_back(split.front());
    if (use == PlayerUse::View || !hidden) {
        // A shown player asks nothing and opens no error windows of its own:
        // no first-run network policy question, no "Audio output failed" box
        // over everything on a machine without sound.
        argv.insert(argv.end(), ShownPlayerOptions.begin(), ShownPlayerOptions.end());
    } else {
        argv.emplace_back("--intf=dummy");
    }
    argv.emplace_back(OwnInstanceOption);
    if (use == PlayerUse::View) {
        argv.insert(argv.end(), split.begin() + 1, split.end());
        return argv;
    }
    argv.emplace_back(PlayerMessagesOption);
    for (size_t i = 1; i < split.size(); ++i) {
        const std::string& arg = split[i];
        if (arg == ":novideo") {
            argv.emplace_back(":no-sout-video");
        } else if (arg == ":noaudio") {
            argv.emplace_back(":no-sout-audio");
        } else {
            argv.push_back(arg);
            // Looking one argument ahead keeps the option from appearing twice: ":audio-track=0
            // :sout=#..." gains ":no-sout-all" in between, while a line that already has it there
            // stays unchanged.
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
    // The "=" belongs to the prefix so that only the exact names match: "DISPLAY=:0" is dropped,
    // "DISPLAY_MODE=1" would stay.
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
    // environ ends with a null pointer, and is itself null after clearenv(), which then gives an
    // empty result.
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

namespace {

// The local end a udp:// or rtp:// address listens on ("[src]@bind:port"),
// with the port VLC takes when none is given; false for other addresses.
bool listenEnd(std::string address, std::string* host, std::string* port)
{
    if (address.size() >= 2 && address.front() == '"' && address.back() == '"')
        address = address.substr(1, address.size() - 2);
    // ASCII lower case only, independent of the locale, so that scheme, host names and IPv6 digits
    // compare equal however they were typed.
    std::string lower;
    for (char c : address)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    size_t at;
    if (lower.starts_with("udp://"))
        at = 6;
    else if (lower.starts_with("rtp://"))
        at = 6;
    else
        return false;
    std::string end = lower.substr(at);
    end = end.substr(0, end.find_first_of("/?"));
    if (const size_t sign = end.find('@'); sign != std::string::npos)
        end = end.substr(sign + 1);
    // The colons inside an IPv6 host are not port separators; only one after the last "]" is.
    // "[::]:5004" gives host "[::]" and port "5004", while "[::]" alone gets the default port.
    const size_t bracket = end.rfind(']');
    const size_t colon = end.rfind(':');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        *host = end.substr(0, colon);
        *port = end.substr(colon + 1);
    } else {
        *host = end;
        *port = "1234";
    }
    if (port->empty())
        *port = "1234";
    // Without its brackets an IPv6 host can be matched by multicast() and anyAddress().
    if (host->size() >= 2 && host->front() == '[' && host->back() == ']')
        *host = host->substr(1, host->size() - 2);
    return true;
}

bool multicast(const std::string& host)
{
    if (host.starts_with("ff"))
        return true; // IPv6 ff00::/8
    const size_t dot = host.find('.');
    // An IPv4 first number has one to three digits, so a dot further on, or none, means this is
    // not a dotted IPv4 host.
    if (dot == std::string::npos || dot == 0 || dot > 3)
        return false;
    const int first = std::atoi(host.substr(0, dot).c_str());
    return first >= 224 && first <= 239;
}

bool anyAddress(const std::string& host)
{
    return host.empty() || host == "0.0.0.0" || host == "::";
}

} // namespace

bool ShareOneUnicastPort(const std::string& first, const std::string& second)
{
    std::string host1, port1, host2, port2;
    if (!listenEnd(first, &host1, &port1) || !listenEnd(second, &host2, &port2) || port1 != port2)
        return false;
    if (multicast(host1) || multicast(host2))
        return false;
    return host1 == host2 || anyAddress(host1) || anyAddress(host2);
}
