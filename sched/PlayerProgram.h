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
// - otherwise a live view gets its arguments exactly as built.
// Empty when the command line holds no program.
// VLC 3 switches for a player with a window: no first-run question about
// network access, no error windows (errors still go to its log).
inline constexpr std::array<std::string_view, 2> ShownPlayerOptions { "--no-qt-privacy-ask", "--no-qt-error-dialogs" };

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
