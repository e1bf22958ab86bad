#pragma once

#include <string>

// Where Velnaro keeps its files on this machine (XDG Base Directory rules).

// $XDG_DATA_HOME/Velnaro/ (default ~/.local/share/Velnaro/), with the trailing
// "/"; created when missing. Holds velnaro.dat and velnaro.m3u.
std::string DataFolderPath();

// $XDG_CONFIG_HOME/Velnaro/Velnaro.conf (default ~/.config/Velnaro/Velnaro.conf).
std::string SettingsFilePath();

// $XDG_CONFIG_HOME, or ~/.config.
std::string ConfigHomePath();

// $XDG_RUNTIME_DIR, or empty when it is not set.
std::string RuntimeDirPath();
