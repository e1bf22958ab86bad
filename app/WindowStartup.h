#pragma once

// The window copy: the application object, the main window's start-up, the
// task editor and the settings dialog in their fixed order, then the event
// loop until the main window closes. Returns the process's exit code.
int RunWindow(int argc, char* argv[]);
