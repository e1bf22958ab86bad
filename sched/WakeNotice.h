#pragma once

#include <string>

// The notice that the computer cannot be woken for a recording. It is given
// once per cause: the cause last told is kept in the data folder (the file
// "wake-notice"), so a restart does not repeat it, and a new cause (the
// helper removed, its capability lost) is told again.

// True when this cause has not been told yet; records it as told.
bool WakeNoticeDue(const std::string& cause);

// The text of the notice in the current language, and the command that
// allows waking (on a line of its own, to be copied as it stands).
std::string WakeNoticeText(const std::string& cause);
// One cause of the timer layer (no "; " in it) in the current language.
std::string WakeCauseText(const std::string& cause);
std::string WakeNoticeCommand(const std::string& helperPath);
