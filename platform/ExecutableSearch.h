#pragma once

#include <string>

// The full path of an executable found on PATH, or empty.
std::string FindExecutableOnPath(const std::string& name);

// One of Velnaro's own helper programs (velnaro-wake-helper):
// beside the executable (a build tree), else in
// libexec/velnaro of the prefix the program was installed into, else where
// the package puts it; empty when none is there. refused, when given, tells
// whether one is there that this user may not run (the wake helper is only
// for the members of its group).
std::string FindHelperProgram(const std::string& name, bool* refused = nullptr);
