/*
 * Maps folder numbers to paths, through Qt for documents and videos and through the configuration
 * folder for autostart, and finds the running program through /proc. Failure shows as nullopt for
 * a folder and as an empty string for the executable.
 */
#include "platform/SpecialFolders.h"

#include "platform/DataFolder.h"

#include <QDir>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

namespace {

std::optional<std::string> standardFolder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    // Qt falls back to the home folder for a user directory that is not set
    // up; that is not the folder that was asked for.
    if (path.isEmpty() || QDir(path) == QDir::home() || !QDir(path).exists())
        return std::nullopt;
    return QDir::cleanPath(path).toStdString();
}

} // namespace

std::optional<std::string> SpecialFolderPath(int folderId)
{
    // The enum has int beneath it, so the cast is valid for any number; one without a case leaves
    // the switch and gives nullopt.
    switch (static_cast<SpecialFolder>(folderId)) {
    case SpecialFolder::Documents:
        return standardFolder(QStandardPaths::DocumentsLocation);
    case SpecialFolder::Videos:
        return standardFolder(QStandardPaths::MoviesLocation);
    case SpecialFolder::Startup: {
        const std::string configHome = ConfigHomePath();
        if (configHome.empty() || configHome.front() != '/')
            return std::nullopt;
        // Unlike the folders above, this one is not checked for existence.
        return configHome + "/autostart";
    }
    }
    return std::nullopt;
}

std::string OwnExecutablePath()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string OwnExecutableName()
{
    const std::string path = OwnExecutablePath();
    const size_t slash = path.rfind('/');
    // "/usr/bin/velnaro" gives "velnaro"; an empty path has no slash and stays empty.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
