/*
 * Decides whether a power action may go ahead while the recorder still runs, by comparing two
 * measures of the files it holds open for writing. NoteRecorderStopRequested takes the first when
 * the recorder is asked to close, and PowerActionDespiteRunningRecorder takes the second after the
 * wait. The process id and first measure are kept here between the calls, so without a noted
 * request the answer is false.
 */
#include "sched/RecorderHang.h"

#include "components/AppRun.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "sched/PowerActions.h"
#include "sched/Scheduler.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

int boundForTests = 0;
pid_t stoppedPid = 0;
std::optional<uint64_t> bytesAtStop;

// Whether the descriptor is open for writing, from /proc/PID/fdinfo/FD.
bool openForWriting(const QString& fdinfo)
{
    QFile file(fdinfo);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("flags:")) {
            bool ok = false;
            // The kernel prints the flags in octal, and the access mode is in the low bits:
            // 0100001 masks to 1, O_WRONLY, so the file counts.
            const unsigned flags = line.mid(6).trimmed().toUInt(&ok, 8);
            return ok && (flags & O_ACCMODE) != O_RDONLY;
        }
    return false;
}

std::string powerActionName(int32_t mode)
{
    switch (mode) {
    case 1:
        return Text("fault.power.standby");
    case 2:
        return Text("fault.power.hibernate");
    case 3:
        return Text("fault.power.shutdown");
    default:
        return {};
    }
}

} // namespace

int RecorderFinishBound()
{
    return boundForTests > 0 ? boundForTests : RecorderFinishBoundMs;
}

void SetRecorderFinishBoundForTests(int ms)
{
    boundForTests = ms;
}

std::optional<uint64_t> BytesInFilesOpenForWriting(pid_t pid)
{
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    QDir fds(base + QStringLiteral("fd"));
    if (!fds.exists() || !fds.isReadable())
        return std::nullopt;
    const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    // An empty list alone could mean a process without descriptors, which counts as 0 bytes. With
    // fdinfo gone too, the process has ended and there is no measure.
    if (entries.isEmpty() && !QFile::exists(base + QStringLiteral("fdinfo")))
        return std::nullopt;
    uint64_t total = 0;
    for (const QString& fd : entries) {
        struct stat status { };
        // stat follows the descriptor's link to the open file itself.
        if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (openForWriting(base + QStringLiteral("fdinfo/") + fd))
            total += static_cast<uint64_t>(status.st_size);
    }
    return total;
}

void NoteRecorderStopRequested(const TAppRunner* recorder)
{
    if (!recorder)
        return;
    // A second request (Stop after the timed end) keeps the first measure.
    if (stoppedPid == recorder->ProcessInfo.ProcessId && bytesAtStop)
        return;
    // Also reached for the same process when its first measure failed, so a repeated request can
    // still supply one.
    stoppedPid = recorder->ProcessInfo.ProcessId;
    bytesAtStop = BytesInFilesOpenForWriting(stoppedPid);
}

bool PowerActionDespiteRunningRecorder(const TAppRunner* running, const std::string& taskName)
{
    if (!running || running->ProcessInfo.ProcessId != stoppedPid)
        return false;
    const std::string seconds = std::to_string(RecorderFinishBound() / 1000);
    const std::string action = powerActionName(SuspendMode);
    if (action.empty()) {
        SchedulerTellUser(Text("fault.recorder.noPowerAction", { taskName, seconds }));
        return false;
    }
    const std::optional<uint64_t> now = BytesInFilesOpenForWriting(stoppedPid);
    // Without both measures a hang cannot be shown, so the computer stays on.
    if (!now || !bytesAtStop) {
        SchedulerTellUser(Text("fault.recorder.cannotTell", { taskName, seconds, action }));
        return false;
    }
    // Any difference counts, not just growth: a file being rewritten or closed can lower the sum.
    // 5000000 bytes before and 4000000 now still means the recorder is working.
    if (*now != *bytesAtStop) {
        SchedulerTellUser(Text("fault.recorder.stillWriting", { taskName, seconds, action }));
        return false;
    }
    SchedulerTellUser(Text("fault.recorder.hung", { taskName, seconds, action }));
    return true;
}
