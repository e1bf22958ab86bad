#pragma once

// A benchmark's own XDG world under a temporary folder: config, data,
// runtime (0700, as a session's is) and videos, set in this process's
// environment, so the program under measurement and any child it starts
// touch nothing of the user's. No system bus: nothing reaches logind.

#include <QDir>
#include <QString>

#include <cstdlib>
#include <sys/stat.h>

inline void UsePrivateFolders(const QString& root)
{
    for (const char* name : { "config", "data", "runtime", "videos" })
        QDir(root).mkpath(QString::fromLatin1(name));
    ::chmod((root + QStringLiteral("/runtime")).toLocal8Bit().constData(), 0700);
    ::setenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit().constData(), 1);
    ::setenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit().constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toLocal8Bit().constData(), 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
}
