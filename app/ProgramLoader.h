#pragma once

#include "app/ProgramEntry.h"

// Loads the program module (app/ProgramEntry.h): beside the executable (a
// build tree), else where the install put it relative to the executable,
// else where the package puts it. Null when none can be loaded.
VelnaroProgramMain LoadProgramModule();

// Says on standard error that the program module is missing; the exit code.
int ReportProgramModuleMissing();
