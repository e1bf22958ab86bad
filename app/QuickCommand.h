#pragma once

// The quick way of a task command to a running copy, without Qt: the
// `velnaro` executable tries it before it loads the program module
// (app/ProgramEntry.h), so that a command answered by the running copy costs
// little more than the socket exchange. It uses only the C library and the
// C++ standard library; whatever it cannot settle itself goes on to the full
// command client (app/CommandClient.h), which gets what happened here.

#include "app/ProgramEntry.h"

#include <string>
#include <vector>

// A file named with a folder but not from the root (--file, --file=) made
// absolute from where the command was given; bytes as they are. False when
// the current folder cannot be known.
bool WithAbsoluteFile(std::vector<std::string>& arguments);

// Whether the first argument names a task command that the running copy
// carries out (the guide's commands that run in the command process, and
// anything unknown, are not).
bool GoesToRunningCopy(const std::vector<std::string>& arguments);

// The request line {"v":1,"kind":"command","args":[...]} without its "\n".
std::string QuickCommandRequest(const std::vector<std::string>& arguments);

// Gives the request to the copy that listens on the first path a client
// tries (the lock's note, else the runtime folder's socket). NoServer also
// when that path cannot be worked out here: the full client then tries all.
VelnaroQuickStatus SendQuickRequest(const std::string& request, std::string& answer, int timeoutMs);

// Prints an answer of exit code 0 as the full client does and returns true;
// false (nothing printed) for any other answer, which the full client reads.
bool PrintQuickAnswer(const std::string& answer);
