/*
 * Decides at start-up whether this process may run, and holds the lock that decision rests on. All
 * functions share one lock object, so what one attempt left in it, such as its failures, can be
 * reported by a later call.
 */
#include "app/Single.h"

#include "core/CommandLine.h"
#include "core/Language.h"
#include "core/Settings.h"
#include "core/SystemErrorText.h"
#include "core/Texts.h"
#include "platform/ControlSocket.h"
#include "platform/SingleInstanceLock.h"
#include "sched/Scheduler.h"
#include "sched/SchedulerState.h"
#include "ui/ErrorBox.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Held for the life of the process.
SingleInstanceLock& lock()
{
    // Built on first use, so no other static object can meet it unconstructed.
    static SingleInstanceLock instance;
    return instance;
}

// Whether the copy that holds the lock has looked for a copy that still
// answers although its lock file went.
bool looked = false;

bool displayToShowOn()
{
    // Only the exact name "offscreen" counts; a display variable that is set but empty counts as
    // not set.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::strcmp(platform, "offscreen") == 0)
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

bool Single()
{
    if (!lock().acquire())
        return false;
    // The socket is asked once per lock taken. When a copy answers, the lock is given back and the
    // flag cleared, so that a later call looks afresh.
    if (!looked) {
        looked = true;
        if (ControlSocketAnswers()) {
            lock().release();
            looked = false;
            return false;
        }
    }
    return true;
}

SingleInstanceLock& SingleLock()
{
    return lock();
}

void StandDown()
{
    std::fprintf(stderr, "velnaro: %s\n", Text("cli.stand-down").c_str());
    std::fflush(stderr);
    // _Exit runs no atexit handlers and no static destructors, so whatever must still happen has
    // to be done before it.
    Closing = true;
    StopPlayersForClose();
    ReleaseScheduler();
    std::_Exit(ExitDone);
}

bool SingleLockUnavailable()
{
    // This makes an attempt at the lock, it does not merely read a state.
    return lock().take() == SingleInstanceLock::State::Unavailable;
}

int ReportSingleLockUnavailable(int argc, char* argv[])
{
    // The settings come first because the language is taken from them, and the texts below depend
    // on it.
    LoadSettings();
    ApplyLanguageSetting();
    // Each path with its cause, in the user's language.
    std::string causes;
    for (const auto& [path, error] : lock().failures())
        causes += (causes.empty() ? "" : "; ") + path + ": " + SystemErrorText(error);
    const std::string message = Text("fault.lock.unavailable", { causes });
    std::fprintf(stderr, "velnaro: %s\n", message.c_str());
    // QApplication ends the process when it cannot reach a display, so it is made only after this
    // test.
    if (displayToShowOn()) {
        QApplication app(argc, argv);
        ShowErrorBox(nullptr, QString::fromStdString(message));
    }
    return ExitNotDone;
}
