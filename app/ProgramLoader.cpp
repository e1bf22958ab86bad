#include "app/ProgramLoader.h"

#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef VELNARO_MODULE_SUBDIR
#define VELNARO_MODULE_SUBDIR "lib/velnaro/modules"
#endif

namespace {

std::string ownFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string own(path, static_cast<size_t>(length));
    return own.substr(0, own.rfind('/') + 1);
}

std::string lastError;

} // namespace

VelnaroProgramMain LoadProgramModule()
{
    std::vector<std::string> candidates;
    const std::string folder = ownFolder();
    if (!folder.empty()) {
        candidates.push_back(folder + VELNARO_PROGRAM_MODULE);
        candidates.push_back(folder + "../" VELNARO_MODULE_SUBDIR "/" VELNARO_PROGRAM_MODULE);
    }
    candidates.push_back("/usr/" VELNARO_MODULE_SUBDIR "/" VELNARO_PROGRAM_MODULE);
    for (const std::string& candidate : candidates) {
        // Lazy binding, as the loader binds an executable's libraries; kept
        // to the end, since its objects live as long as the process.
        void* module = ::dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
        if (!module) {
            // A module that is there but cannot be loaded is the one to tell about.
            if (::access(candidate.c_str(), F_OK) == 0 || lastError.empty())
                lastError = ::dlerror();
            continue;
        }
        if (void* entry = ::dlsym(module, VELNARO_PROGRAM_ENTRY))
            return reinterpret_cast<VelnaroProgramMain>(entry);
        lastError = candidate + ": no entry " VELNARO_PROGRAM_ENTRY;
        ::dlclose(module);
    }
    return nullptr;
}

int ReportProgramModuleMissing()
{
    std::fprintf(
        stderr, "velnaro: the program module " VELNARO_PROGRAM_MODULE " cannot be loaded: %s\n", lastError.c_str());
    return 1;
}
