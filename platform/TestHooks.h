#pragma once

// A point where a test can end the program at a moment it chooses: with the
// environment variable set to 1 the process is killed there (SIGKILL, as a
// crash or a power cut would end it). Only builds with tests have these
// points; a package build compiles them to nothing.
#ifdef VELNARO_TEST_HOOKS
void StopHereForTests(const char* variable);
#else
inline void StopHereForTests(const char*) { }
#endif
