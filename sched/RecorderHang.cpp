/*
 * Judges whether a recorder that was asked to stop is still working or has hung, by comparing
 * figures read from /proc at two moments. The size of its files at the stop request decides later
 * whether a power action may go ahead. Separately, a timer per runner follows the process's
 * progress after the request and kills it when it stalls or takes too long, while closing uses one
 * blocking wait instead. Both kinds of record are keyed by runner and carry the pid, because a
 * runner can run another process later. The maps and timers have no locking and belong to the UI
 * thread.
 */
#include "sched/RecorderHang.h"

#include "components/AppRun.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "sched/PowerActions.h"
#include "sched/Scheduler.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/stat.h>

namespace {

// Zero means no override: the two bound functions then return their built-in constants.
int boundForTests = 0;
int hungKillForTests = 0;

// What each recorder had written when it was asked to stop (UI thread).
struct StopMeasure {
    pid_t pid = 0;
    // Empty when /proc could not be read, which is different from 0 bytes.
    std::optional<uint64_t> bytes;
};
std::map<const TAppRunner*, StopMeasure>& stopMeasures()
{
    static auto* measures = new std::map<const TAppRunner*, StopMeasure>; // for the whole process
    return *measures;
}

// Whether the descriptor is open for writing, from /proc/PID/fdinfo/FD.
bool openForWriting(const QString& fdinfo)
{
    // The flags value is octal and its lowest bits hold the access mode: 0100001 gives O_WRONLY
    // and counts, 0100000 gives O_RDONLY and does not. A missing or unparsable line counts as not
    // writing.
    QFile file(fdinfo);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("flags:")) {
            bool ok = false;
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

// Adds up the sizes of the regular files the process holds open for writing. No value means it
// could not be determined, while 0 means that no such file was found. A file open on two
// descriptors counts twice, so the total serves for comparison, not as an exact size.
std::optional<uint64_t> BytesInFilesOpenForWriting(pid_t pid)
{
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    QDir fds(base + QStringLiteral("fd"));
    if (!fds.exists() || !fds.isReadable())
        return std::nullopt;
    const QStringList entries = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    // An empty list alone is ambiguous: without fdinfo the process has gone, and the answer is
    // unknown rather than 0.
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

// Has to run before the stop signal is sent, so that what the recorder writes while finishing
// shows up as a difference. A new pid, or a first measure that failed, is measured again.
void NoteRecorderStopRequested(const TAppRunner* recorder)
{
    if (!recorder)
        return;
    StopMeasure& measure = stopMeasures()[recorder];
    // A second request (Stop after the timed end) keeps the first measure.
    if (measure.pid == recorder->ProcessInfo.ProcessId && measure.bytes)
        return;
    measure.pid = recorder->ProcessInfo.ProcessId;
    measure.bytes = BytesInFilesOpenForWriting(measure.pid);
}

// True only when the recorder's open files total exactly what they did at the stop request.
// Without a noted request for this very process it returns false silently; each other outcome is
// told to the user.
bool PowerActionDespiteRunningRecorder(const TAppRunner* running, const std::string& taskName)
{
    const auto found = running ? stopMeasures().find(running) : stopMeasures().end();
    if (found == stopMeasures().end() || running->ProcessInfo.ProcessId != found->second.pid)
        return false;
    const pid_t stoppedPid = found->second.pid;
    const std::optional<uint64_t>& bytesAtStop = found->second.bytes;
    const std::string seconds = std::to_string(RecorderFinishBound() / 1000);
    const std::string action = powerActionName(SuspendMode);
    if (action.empty()) {
        SchedulerTellUser(Text("fault.recorder.noPowerAction", { taskName, seconds }));
        return false;
    }
    const std::optional<uint64_t> now = BytesInFilesOpenForWriting(stoppedPid);
    // Must come before the comparison: two unknown values would compare equal and pass for a hang.
    if (!now || !bytesAtStop) {
        SchedulerTellUser(Text("fault.recorder.cannotTell", { taskName, seconds, action }));
        return false;
    }
    // A smaller total counts as activity too, for instance 5000 falling to 0 once the file is
    // closed.
    if (*now != *bytesAtStop) {
        SchedulerTellUser(Text("fault.recorder.stillWriting", { taskName, seconds, action }));
        return false;
    }
    SchedulerTellUser(Text("fault.recorder.hung", { taskName, seconds, action }));
    return true;
}

int HungRecorderKillBound()
{
    return hungKillForTests > 0 ? hungKillForTests : HungRecorderKillMs;
}

void SetHungRecorderKillForTests(int ms)
{
    hungKillForTests = ms;
}

// wchar is the running total of bytes the process has passed to write calls, so rewriting a file
// in place moves it even when the file's size stays the same.
std::optional<uint64_t> ProcessBytesWritten(pid_t pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:")) {
            bool ok = false;
            const qulonglong bytes = line.mid(6).trimmed().toULongLong(&ok);
            if (ok)
                return bytes;
        }
    return std::nullopt;
}

namespace {

// What a recorder has done, by either measure.
std::optional<uint64_t> progress(pid_t pid)
{
    if (const std::optional<uint64_t> written = ProcessBytesWritten(pid))
        return written;
    return BytesInFilesOpenForWriting(pid);
}

// The steady clock keeps the waits right when the system time is changed.
int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct StopWatch;
void lookAtStoppedRecorder(StopWatch& w);

struct StopWatch {
    QTimer timer;
    TAppRunner* recorder = nullptr;
    pid_t pid = 0;
    std::optional<uint64_t> lastProgress;
    int64_t askedMs = 0;
    int64_t lastProgressMs = 0;
    std::function<void(int)> onKilled;
};

// One watch per recorder (UI thread); a watch lives as long as the process.
std::map<const TAppRunner*, StopWatch*>& stopWatches()
{
    static auto* watches = new std::map<const TAppRunner*, StopWatch*>; // for the whole process
    return *watches;
}

StopWatch& stopWatch(TAppRunner* recorder)
{
    StopWatch*& w = stopWatches()[recorder];
    if (!w) {
        w = new StopWatch;
        w->recorder = recorder;
        // The lambda copies the pointer, not the reference to the map's slot. Watches are not
        // deleted, so the pointer stays valid for later ticks.
        QObject::connect(&w->timer, &QTimer::timeout, [w] { lookAtStoppedRecorder(*w); });
    }
    return *w;
}

void lookAtStoppedRecorder(StopWatch& w)
{
    if (!w.recorder || !w.recorder->Running() || w.recorder->ProcessInfo.ProcessId != w.pid) {
        StopWatchingRecorder(w.recorder);
        return;
    }
    const int64_t now = steadyMs();
    const std::optional<uint64_t> done = progress(w.pid);
    // A change between known and unknown also counts as progress and restarts the stall time.
    if (done != w.lastProgress) {
        w.lastProgress = done;
        w.lastProgressMs = now;
    }
    // An unreadable figure cannot prove a stall, so then only the overall bound applies. With a
    // stall bound of 2000 and an overall bound of 60000, a last change at 5000 ms brings the kill
    // at the first look from 7000 on; steady writing lasts until 60000.
    const bool hung = done && now - w.lastProgressMs >= HungRecorderKillBound();
    if (!hung && now - w.askedMs < RecorderFinishBound())
        return;
    // Rounded to the nearest second: 12600 ms is reported as 13.
    const int seconds = static_cast<int>((now - w.askedMs + 500) / 1000);
    // Copied out first, because StopWatchingRecorder clears the callback.
    auto onKilled = w.onKilled;
    TAppRunner* recorder = w.recorder;
    StopWatchingRecorder(recorder);
    // Told first: the end report of the kill follows.
    if (onKilled)
        onKilled(seconds);
    recorder->TerminateProcess(128 + SIGKILL);
}

} // namespace

void WatchRecorderAfterStop(TAppRunner* recorder, std::function<void(int seconds)> onKilled)
{
    if (!recorder || !recorder->Running())
        return;
    StopWatch& w = stopWatch(recorder);
    // A second request (Stop after the timed end) keeps the first one's time.
    if (w.pid == recorder->ProcessInfo.ProcessId && w.timer.isActive()) {
        w.onKilled = std::move(onKilled);
        return;
    }
    w.pid = recorder->ProcessInfo.ProcessId;
    w.lastProgress = progress(w.pid);
    w.askedMs = w.lastProgressMs = steadyMs();
    w.onKilled = std::move(onKilled);
    // Looks about eight times per stall bound, within limits: 4000 gives 500 ms, 400 is raised to
    // 100 and 20000 is cut to 1000.
    w.timer.start(std::clamp(HungRecorderKillBound() / 8, 100, 1000));
}

// The pointer serves only as a key and is not dereferenced, so null or an unwatched runner does
// nothing. Clearing the pid makes the next request start a fresh watch.
void StopWatchingRecorder(const TAppRunner* recorder)
{
    const auto found = stopWatches().find(recorder);
    if (found == stopWatches().end())
        return;
    StopWatch& w = *found->second;
    w.timer.stop();
    w.pid = 0;
    w.onKilled = nullptr;
}

namespace {

// Polls until every one of these pidfds has ended or the time is up; true when all have.
bool allEnded(std::vector<pollfd>& fds, int64_t deadlineMs)
{
    for (;;) {
        std::erase_if(fds, [](const pollfd& p) { return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0; });
        if (fds.empty())
            return true;
        const int64_t left = deadlineMs - steadyMs();
        if (left <= 0)
            return false;
        ::poll(fds.data(), fds.size(), static_cast<int>(left));
    }
}

} // namespace

// Blocks the calling thread for up to about waitMs, then kills only recorders that showed no
// progress. One that is still writing, or whose progress cannot be read, is left running.
void EndRecordersForClose(const std::vector<TAppRunner*>& recorders, int waitMs)
{
    struct Closing {
        TAppRunner* recorder;
        pid_t pid;
        std::optional<uint64_t> before;
    };
    std::vector<Closing> closing;
    std::vector<pollfd> fds;
    for (TAppRunner* recorder : recorders)
        if (recorder && recorder->Running() && recorder->ProcessInfo.ProcessFd >= 0) {
            closing.push_back({ recorder, recorder->ProcessInfo.ProcessId, std::nullopt });
            fds.push_back({ recorder->ProcessInfo.ProcessFd, POLLIN, 0 });
        }
    if (closing.empty())
        return;
    // Their answer to the request (a last line of the log) comes first.
    const int64_t start = steadyMs();
    // A third of a short wait, at most 200 ms: 300 gives 100, 900 gives 200. It is part of waitMs,
    // since both deadlines count from start.
    const int settleMs = std::min(200, waitMs / 3);
    std::vector<pollfd> waiting = fds;
    if (allEnded(waiting, start + settleMs))
        return;
    // Measured after the settling time, so that a last log line does not pass for progress.
    for (Closing& c : closing)
        c.before = progress(c.pid);
    if (allEnded(waiting, start + waitMs))
        return;
    for (const Closing& c : closing) {
        // A poll with no timeout passes over those that have ended by now.
        pollfd ended { c.recorder->ProcessInfo.ProcessFd, POLLIN, 0 };
        if (ended.fd < 0 || ::poll(&ended, 1, 0) > 0)
            continue;
        const std::optional<uint64_t> after = progress(c.pid);
        if (after && after == c.before)
            c.recorder->TerminateProcess(128 + SIGKILL);
    }
}
