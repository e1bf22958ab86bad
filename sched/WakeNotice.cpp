#include "sched/WakeNotice.h"

#include "core/Texts.h"
#include "platform/DataFolder.h"

#include <QFile>
#include <QSaveFile>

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
    return Text("ui.wake_notice", { cause });
}

std::string WakeNoticeCommand(const std::string& helperPath)
{
    return "sudo setcap cap_wake_alarm+ep " + helperPath;
}
