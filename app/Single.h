#pragma once

// One copy per user: true when this process may run. A second copy gets
// false before it creates any window, and ends with exit code 0. So does a
// copy that can take no lock at all (see SingleLockUnavailable): it must not
// start a second scheduler.
bool Single();

// True when no lock can be had at all (neither the runtime folder's nor the
// private one in /tmp): the guard fails closed.
bool SingleLockUnavailable();

// Tells the user that no lock can be had and why: on standard error, and in
// the error box where a display is there to show it. Returns the exit code.
int ReportSingleLockUnavailable(int argc, char* argv[]);
