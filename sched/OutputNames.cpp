#include "sched/OutputNames.h"

#include "sched/PartJoin.h"
#include "sched/PlayerCommand.h"

#include <sys/stat.h>

size_t LastComponentStart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string WithBeforeExtension(const std::string& path, const std::string& text)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= LastComponentStart(path))
        return path + text;
    return path.substr(0, dot) + text + path.substr(dot);
}

namespace {

// Names are looked at this far; past it the last one is taken (never reached
// by a person's recordings).
constexpr int MaxTries = 9999;

} // namespace

bool AnyFileHoldsData(const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        struct stat info { };
        // Anything else than a regular file (a folder, a device) counts as taken.
        if (::stat(file.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || info.st_size > 0))
            return true;
    }
    return false;
}

std::string FreeRecordingPath(const TTaskRecord& task, const std::string& path)
{
    if (!AnyFileHoldsData(RecordOutputFiles(task, path)))
        return path;
    std::string candidate;
    for (int n = 2; n <= MaxTries; ++n) {
        candidate = WithBeforeExtension(path, " [" + std::to_string(n) + "]");
        if (!AnyFileHoldsData(RecordOutputFiles(task, candidate)))
            break;
    }
    return candidate;
}

std::string FreePartPath(const TTaskRecord& task, const std::string& firstPath, int* n)
{
    std::string candidate = PartPath(firstPath, *n);
    for (int tries = 0; tries < MaxTries && AnyFileHoldsData(RecordOutputFiles(task, candidate)); ++tries)
        candidate = PartPath(firstPath, ++*n);
    return candidate;
}
