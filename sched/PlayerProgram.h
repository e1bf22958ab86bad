#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The player layer: how a built player command line (PlayerCommandLine) is
// started as the VLC process. The process runner hands the result of
// PlayerArgv to posix_spawn as argv and PlayerEnvironment as envp.

enum class PlayerUse {
    Recording, // a record command: stream-output adaptations apply
    View // a live view: the arguments go through as built
};

// The argv for the player: the command line split by the Windows rules
// (argv[0] is the player path), then adapted for VLC 3:
// - a hidden recording gets "--intf=dummy" as its first argument, right after
//   the program, so that VLC runs without a window and without a console
//   interface;
// - in a recording, ":novideo" and ":noaudio" become ":no-sout-video" and
//   ":no-sout-audio" (VLC 3 reads the former as playback switches only and
//   would keep the stream), and ":no-sout-all" follows ":audio-track=N" so
//   that only the chosen audio track is written;
// - a shown player (a live view, a recording with the picture) gets
//   ShownPlayerOptions right after the program;
// - every player then gets "--no-one-instance": with "one instance" set in
//   the user's own VLC preferences, a second VLC would hand its item to the
//   first over D-Bus and exit at once, recording nothing and cutting the
//   first one's recording;
// - a recording then gets PlayerMessagesOption (sched/PlayerMessages.h), so
//   that it says when its stream cannot be opened or has ended;
// - otherwise a live view gets its arguments exactly as built.
// Empty when the command line holds no program.
// VLC 3 switches for a player with a window: no first-run question about
// network access, no error windows (errors still go to its log).
inline constexpr std::array<std::string_view, 2> ShownPlayerOptions { "--no-qt-privacy-ask", "--no-qt-error-dialogs" };
// Every player Velnaro starts is a process of its own.
inline constexpr std::string_view OwnInstanceOption = "--no-one-instance";

std::vector<std::string> PlayerArgv(const std::string& commandLine, PlayerUse use, bool hidden);

// The player's environment, as "NAME=value" entries: the given environment
// (by default this process's own), without DISPLAY and WAYLAND_DISPLAY for a
// hidden player so that it gets no graphical session.
std::vector<std::string> PlayerEnvironment(bool hidden);
std::vector<std::string> PlayerEnvironment(bool hidden, const std::vector<std::string>& environment);

// Whether a recording runs hidden: DisplayRec is off, or there is no
// graphical session to show it in (neither DISPLAY nor WAYLAND_DISPLAY).
// A live view is never hidden.
bool PlayerRunsHidden(PlayerUse use);

// Whether two stream addresses make their players listen on one unicast UDP
// port (udp:// or rtp://, the same port, the same or any local address, not
// a multicast group): two players there starve one of them.
bool ShareOneUnicastPort(const std::string& first, const std::string& second);
