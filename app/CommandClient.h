#pragma once

#include "app/ProgramEntry.h"

#include <string>
#include <vector>

// A task command of the command line (core/CommandLine.h): given to the
// running copy over the control socket, or carried out on the files under
// the one-copy lock when no copy runs. Returns the exit code. quick is what
// the quick way (app/QuickCommand.h) already got from the running copy: a
// command it gave is not given again.
int RunCommandClient(int argc, char* argv[], const VelnaroQuickTry* quick = nullptr);

// A second start without a command, while the one-copy lock is held: the
// running copy is asked to bring its window up (a headless copy answers that
// it runs headless). False when the lock came free meanwhile and this
// process now holds it: it then runs as the first copy.
bool AskRunningCopyToShow(const std::vector<std::string>& windowArguments);
