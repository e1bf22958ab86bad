#pragma once

#include <cstdint>
#include <string>

// The settings of the current user, read once at start-up into these
// process-wide variables. Stored in the [General] section of
// $XDG_CONFIG_HOME/Velnaro/Velnaro.conf under the same names.
extern std::string VLCLocation; // the player's executable
extern std::string ChannelFile; // local M3U path, or an HTTP/FTP address
extern bool DisplayRec; // show the picture while recording
extern bool StartMinimized; // autostart entry with "/min"
extern bool AdvancedMode; // the editor offers all types and transcoding
extern bool UpdatePlaylist; // check a remote channel list at start-up
extern std::string PlaylistDate; // server stamp of the fetched channel list
extern int32_t SuspendMode; // 0 none, 1 standby, 2 hibernate, 3 power off
extern std::string GUILng; // "ENU", "SLV" or "HRV"
// Padding, in seconds (default 0): the player starts StartEarly before a
// task's start and is asked to stop EndLate after its end.
extern int32_t StartEarly;
extern int32_t EndLate;
// Where the programme guide comes from: addresses separated by commas;
// empty means the channel list's #EXTM3U header (x-tvg-url, url-tvg).
extern std::string GuideUrl;
// The longest padding either way: 6 hours.
inline constexpr int32_t MaxPaddingSeconds = 6 * 3600;
// How many recordings may run at the same time (default 1: one at a time; a
// task beyond the limit starts when a recording ends).
extern int32_t MaxRecordings;
inline constexpr int32_t MaxRecordingsLimit = 16;

// Fills the nine variables from the settings file, with the defaults for
// missing values. A value of the wrong type takes its default too and is
// named in LastSettingsWarning, so start-up always goes on.
void LoadSettings();

// Writes all settings but PlaylistDate. Throws std::runtime_error when the
// settings file cannot be written.
void SaveSettings();

// Writes PlaylistDate only (the channel list update, on its worker thread);
// a failure is not reported.
void SavePlaylistDate();

// The user locale's abbreviated language name, such as "ENU" or "SLV".
std::string GetLocaleText();

// The values that LoadSettings found of the wrong type, or empty.
const std::string& LastSettingsWarning();

// Puts every variable back to its initial value (tests).
void ResetSettings();
