#pragma once

// velnaro --headless: the scheduler, the process runners, power actions, the
// keep-awake inhibitor, the channel list with its update and the control
// socket, without any window, tray or display (a QCoreApplication only, so
// it starts where no display server runs). What the window would show in a
// box goes to standard error, and so to the system journal under systemd.
// SIGTERM, SIGINT and SIGHUP save the task list and end, as the window's
// close does.
//
// The channel list update's question is answered by the setting
// HeadlessUpdate in [General]: 1 (the default) updates, 0 keeps the list.
//
// Returns the exit code: 0, or 1 when the task list could not be saved at
// the end (the file then keeps its last saved state).
int RunHeadless(int argc, char* argv[]);
