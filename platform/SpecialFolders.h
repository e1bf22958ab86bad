#pragma once

#include <optional>
#include <string>

// The user's special folders by their shell numbers, mapped to the XDG user
// directories, and the program's own location.

enum class SpecialFolder {
    Documents = 5, // CSIDL_PERSONAL
    Startup = 7, // CSIDL_STARTUP: $XDG_CONFIG_HOME/autostart
    Videos = 14, // CSIDL_MYVIDEO
};

// The folder's path without a trailing "/", or nothing when this machine has
// no such folder (an unknown number, or an XDG folder that is not set up).
std::optional<std::string> SpecialFolderPath(int folderId);

// The full path of the running executable (from /proc/self/exe).
std::string OwnExecutablePath();

// Its file name without the folder, such as "velnaro".
std::string OwnExecutableName();
