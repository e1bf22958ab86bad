#pragma once

#include <string>

// Whether a file name typed for a task (the editor, the save dialog, --add)
// can be taken: a line break (LF or CR) in it would reach the player's
// command line and the lists that join a recording's parts as a line of its
// own. Empty when it can; else the reason, in the interface language.
std::string FileNameEntryProblem(const std::string& fileName);
