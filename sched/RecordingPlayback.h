#pragma once

// Playing a recording: the configured player (VLCLocation, else the vlc on
// PATH) with its window, given the recording's files as its playlist, with
// no stream output: it plays, it records nothing.

#include <string>
#include <vector>

class TAppRunner;

// The files of a recording that can be played now: those that exist as
// regular files, by absolute path, in their order.
std::vector<std::string> PlayableFiles(const std::vector<std::string>& files);

// The player's argv for those files (PlayerUse::View: the shown player's
// options, then the files); empty when there is no player or no file.
std::vector<std::string> PlaybackArgv(const std::vector<std::string>& files);

// Starts the player on the runner; false with the reason (English or the
// system's text) when it could not be started.
bool StartPlayback(TAppRunner& runner, const std::vector<std::string>& files, std::string* error = nullptr);
