#include "sched/WakeNotice.h"

#include "core/SystemErrorText.h"
#include "core/Texts.h"
#include "platform/DataFolder.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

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

std::string WakeNoticeText(const std::string& cause)
{
    // The timer layer names its causes in the C library's words; each one
    // that is a system error, or the missing helper, is told in the user's
    // language.
    std::string shown;
    size_t from = 0;
    while (from <= cause.size()) {
        const size_t end = std::min(cause.find("; ", from), cause.size());
        std::string part = cause.substr(from, end - from);
        if (part == "no wake helper installed")
            part = Text("ui.wake_no_helper");
        for (int number = 1; number < 134; ++number)
            if (part == std::strerror(number)) {
                part = SystemErrorText(number);
                break;
            }
        shown += (shown.empty() ? "" : "; ") + part;
        from = end + 2;
    }
    return Text("ui.wake_notice", { shown });
}

std::string WakeNoticeCommand(const std::string& helperPath)
{
    return "sudo setcap cap_wake_alarm+ep " + helperPath;
}
