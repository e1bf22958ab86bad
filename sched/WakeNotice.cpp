#include "sched/WakeNotice.h"

#include "core/SystemErrorText.h"
#include "core/Texts.h"
#include "platform/DataFolder.h"
#include "platform/ExecutableSearch.h"
#include "platform/WakeTimer.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace {

QString noticeFile()
{
    return QString::fromStdString(DataFolderPath()) + QStringLiteral("wake-notice");
}

} // namespace

bool WakeNoticeDue(const std::string& cause)
{
    const QByteArray told = cause.c_str();
    QFile previous(noticeFile());
    // Bounded: the file holds one short cause.
    if (previous.open(QIODevice::ReadOnly) && previous.read(4096) == told)
        return false;
    QSaveFile file(noticeFile());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(told);
        file.commit();
    }
    return true;
}

std::string WakeCauseText(const std::string& cause)
{
    // The timer layer names its causes in fixed English words and in the C
    // library's words (of the locale Velnaro runs in); each is told here in
    // the user's language. "path: cause" keeps its path.
    if (cause == WakeCauseNoHelper)
        return Text("ui.wake_no_helper");
    if (cause == WakeCauseHelperSilent)
        return Text("ui.wake_helper_silent");
    if (cause == WakeCauseNotInGroup)
        return Text("wake.not-in-group", { WakeHelperGroup });
    const std::string noTimer = WakeCauseNoTimer;
    if (cause.rfind(noTimer, 0) == 0)
        return Text("ui.wake_no_timer", { WakeCauseText(cause.substr(noTimer.size())) });
    for (int number = 1; number < 134; ++number)
        if (cause == std::strerror(number))
            return SystemErrorText(number);
    const size_t colon = cause.find(": ");
    if (colon != std::string::npos && colon > 0 && cause[0] == '/')
        return cause.substr(0, colon + 2) + WakeCauseText(cause.substr(colon + 2));
    return cause;
}

std::string WakeNoticeText(const std::string& cause)
{
    std::string shown;
    size_t from = 0;
    while (from <= cause.size()) {
        const size_t end = std::min(cause.find("; ", from), cause.size());
        shown += (shown.empty() ? "" : "; ") + WakeCauseText(cause.substr(from, end - from));
        from = end + 2;
    }
    return Text("ui.wake_notice", { shown });
}

std::string WakeNoticeCommand(const std::string& helperPath)
{
    // A helper there that this user may not run: the user joins its group.
    bool refused = false;
    if (FindHelperProgram("velnaro-wake-helper", &refused).empty() && refused) {
        const passwd* user = ::getpwuid(::getuid());
        return "sudo adduser " + std::string(user ? user->pw_name : "$USER") + " " + WakeHelperGroup;
    }
    return "sudo setcap cap_wake_alarm+ep " + helperPath;
}
