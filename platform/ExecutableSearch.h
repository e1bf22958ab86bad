#pragma once

#include <string>

// The full path of an executable found on PATH, or empty.
std::string FindExecutableOnPath(const std::string& name);
