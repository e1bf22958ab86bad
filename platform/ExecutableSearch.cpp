/*
 * Finds programs to start, either through Qt's search of PATH or by trying fixed places in order,
 * where the first one this user may execute wins.
 */
#include "platform/ExecutableSearch.h"

#include "platform/SpecialFolders.h"

#include <QStandardPaths>
#include <cerrno>

#include <unistd.h>
#include <vector>

std::string FindExecutableOnPath(const std::string& name)
{
    return QStandardPaths::findExecutable(QString::fromStdString(name)).toStdString();
}

std::string FindHelperProgram(const std::string& name, bool* refused)
{
    std::vector<std::string> candidates;
    const std::string own = OwnExecutablePath();
    if (!own.empty()) {
        // Keeps the slash: "/opt/v/bin/velnaro" gives "/opt/v/bin/".
        const std::string folder = own.substr(0, own.rfind('/') + 1);
        candidates.push_back(folder + name);
        candidates.push_back(folder + "../libexec/velnaro/" + name);
    }
    candidates.push_back("/usr/libexec/velnaro/" + name);
    if (refused)
        *refused = false;
    for (const std::string& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // errno still belongs to the X_OK check, as it is compared before the second access call
        // can change it.
        if (refused && errno == EACCES && ::access(candidate.c_str(), F_OK) == 0)
            *refused = true;
    }
    return {};
}
