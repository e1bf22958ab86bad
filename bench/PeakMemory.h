#pragma once

// The resident memory of this process as the kernel counts it: the peak
// since the last reset (VmHWM) and the current split into anonymous memory
// (the heap) and mapped files (SQLite's mapped store). Resetting the peak
// (clear_refs "5") makes each step's peak a figure of its own.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace peakmemory {

// A field of /proc/self/status in MiB (-1 when it cannot be read).
inline double statusMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::stod(line.substr(length + 1)) / 1024;
    return -1;
}

inline double peakMiB()
{
    return statusMiB("VmHWM");
}

inline double residentMiB()
{
    return statusMiB("VmRSS");
}

// The peak starts again from what is resident now.
inline void resetPeak()
{
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

} // namespace peakmemory
