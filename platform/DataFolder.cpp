/*
 * Builds paths afresh on each call from an XDG variable, or from a fixed fallback when the
 * variable is unset, empty or relative.
 */
#include "platform/DataFolder.h"

#include <QDir>
#include <cstdlib>

namespace {

std::string envOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    // The XDG rules ignore relative paths as well as empty ones.
    if (value && value[0] == '/')
        return value;
    return fallback;
}

std::string homePath()
{
    return QDir::homePath().toStdString();
}

} // namespace

std::string DataFolderPath()
{
    // With XDG_DATA_HOME=/srv/data this gives /srv/data/Velnaro/, while a relative value such as
    // data falls back to .local/share under the home folder.
    const std::string folder = envOr("XDG_DATA_HOME", homePath() + "/.local/share") + "/Velnaro/";
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

std::string ConfigHomePath()
{
    return envOr("XDG_CONFIG_HOME", homePath() + "/.config");
}

std::string SettingsFilePath()
{
    return ConfigHomePath() + "/Velnaro/Velnaro.conf";
}

std::string RuntimeDirPath()
{
    return envOr("XDG_RUNTIME_DIR", "");
}
