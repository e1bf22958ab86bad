/*
 * Keeps one lock object for the whole process and answers from it whether this copy may run,
 * whether a lock can be had, and why not. Because they share the object, the failures reported are
 * those of the earlier attempts.
 */
#include "app/Single.h"

#include "core/CommandLine.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/SystemErrorText.h"
#include "core/Texts.h"
#include "platform/SingleInstanceLock.h"
#include "ui/ErrorBox.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Held for the life of the process.
SingleInstanceLock& lock()
{
    static SingleInstanceLock instance;
    return instance;
}

bool displayToShowOn()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // The offscreen platform shows nothing, even where DISPLAY is set.
    if (platform && std::strcmp(platform, "offscreen") == 0)
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

bool Single()
{
    return lock().acquire();
}

bool SingleLockUnavailable()
{
    return lock().take() == SingleInstanceLock::State::Unavailable;
}

int ReportSingleLockUnavailable(int argc, char* argv[])
{
    LoadSettings();
    ApplyLanguageSetting();
    // Each path with its cause, in the user's language.
    std::string causes;
    // Two failures are joined as "path1: cause1; path2: cause2".
    for (const auto& [path, error] : lock().failures())
        causes += (causes.empty() ? "" : "; ") + path + ": " + SystemErrorText(error);
    const std::string message = Text("fault.lock.unavailable", { causes });
    std::fprintf(stderr, "velnaro: %s\n", message.c_str());
    if (displayToShowOn()) {
        // Created only with a display, because Qt ends the process when it cannot connect to one.
        QApplication app(argc, argv);
        ShowErrorBox(nullptr, QString::fromStdString(message));
    }
    return ExitNotDone;
}
