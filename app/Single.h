#pragma once

// One copy per user: true when this process may run. A second copy gets
// false before it creates any window, and ends with exit code 0. So does a
// copy that can take no lock at all (see SingleLockUnavailable): it must not
// start a second scheduler.
// A copy that takes the lock while another copy of this user still answers
// on a control socket (its lock file was deleted) is a second copy as well.
bool Single();

class SingleInstanceLock;
// The lock this process holds (or tried to take).
SingleInstanceLock& SingleLock();

// Ends this copy because another copy had the files first: what it records
// is asked to finish, nothing is saved (the other copy owns the task file),
// and the process ends with exit code 0, as a second copy does.
[[noreturn]] void StandDown();

// True when no lock can be had at all (neither the runtime folder's nor the
// private one in /tmp): the guard fails closed.
bool SingleLockUnavailable();

// Tells the user that no lock can be had and why: on standard error, and in
// the error box where a display is there to show it. Returns the exit code.
int ReportSingleLockUnavailable(int argc, char* argv[]);
