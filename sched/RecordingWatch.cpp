/*
 * Watches the files of one recording part and calls the stall handler when they stop growing or
 * the disk is full. Start takes their present size as the baseline, and Check, run by two timers
 * and at a part's end, compares against it. m_stallLook fires once, just after a stall would be
 * due, and is set anew when the size changes; m_timer adds regular looks while disk space is low
 * or unknown.
 */
#include "sched/RecordingWatch.h"

#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Shared by all watches of the process; SetTimingForTests changes them, and 0 or less brings a
// default back.
int tickMs = RecordingWatch::TickMs;
int64_t stallMs = RecordingWatch::StallMs;
int killMs = RecordingWatch::KillBoundMs;

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

RecordingWatch::RecordingWatch()
{
    m_timer.setInterval(tickMs);
    // Coarse: the system may fold these wake-ups into others.
    m_timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Check(NowMs()); });
    m_stallLook.setSingleShot(true);
    // Precise: a coarse timer may come early, before the stall is due.
    m_stallLook.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_stallLook, &QTimer::timeout, [this] { Check(NowMs()); });
}

void RecordingWatch::Start(const std::vector<std::string>& files, int64_t nowMs, StallHandler onStall, bool retry)
{
    m_files = files;
    m_onStall = std::move(onStall);
    m_startedMs = nowMs;
    m_lastGrowthMs = 0;
    m_bytes = FilesBytes(files);
    // A retry may get a shorter wait for its first bytes, at most stallMs.
    m_firstWriteMs = retry ? std::min(FirstWriteMs, stallMs) : stallMs;
    m_lookMs = nowMs;
    m_active = true;
    // The extra 100 ms put the look past the due time; one just before it would find no stall yet.
    m_stallLook.start(static_cast<int>(m_firstWriteMs) + 100);
    PaceLooks(nowMs, 0);
}

void RecordingWatch::Stop()
{
    m_active = false;
    m_timer.stop();
    m_stallLook.stop();
}

// On a stopped watch this still updates size and growth time, but reports nothing.
void RecordingWatch::Check(int64_t nowMs)
{
    const int64_t bytes = FilesBytes(m_files);
    // Any change counts: a player that overwrites an old file first cuts it.
    if (bytes != m_bytes) {
        const int64_t grown = bytes - m_bytes;
        m_bytes = bytes;
        // The files' own time says when they last grew, not the look's.
        const int64_t written = FilesWrittenMs(m_files);
        // A file time from before the start or in the future is not used; the look's own time
        // counts instead.
        m_lastGrowthMs = written > m_startedMs && written <= nowMs ? written : nowMs;
        if (m_active) {
            // With a stallMs of 30000 and the last write 10 s ago, the next look comes in 20.1 s.
            m_stallLook.start(static_cast<int>(std::max<int64_t>(100, m_lastGrowthMs + stallMs + 100 - nowMs)));
            PaceLooks(nowMs, grown);
        }
        return;
    }
    if (!m_active)
        return;
    RecordingCause cause = RecordingCause::None;
    // Asked first and without any waiting time: a full disk also stops growth and would otherwise
    // pass for a stopped stream.
    if (!m_files.empty() && DiskFullAt(m_files.front()))
        cause = RecordingCause::DiskFull;
    else if (bytes == 0 && m_lastGrowthMs == 0 && nowMs - m_startedMs >= m_firstWriteMs)
        cause = RecordingCause::NoData;
    else if (nowMs - std::max(m_startedMs, m_lastGrowthMs) >= stallMs)
        cause = bytes == 0 ? RecordingCause::NoData : RecordingCause::StreamStopped;
    if (cause == RecordingCause::None) {
        // Not due yet (a look every tick, or one that came early): the stall look waits for the due time.
        const int64_t dueMs = bytes == 0 && m_lastGrowthMs == 0 ? m_startedMs + m_firstWriteMs
                                                                : std::max(m_startedMs, m_lastGrowthMs) + stallMs;
        m_stallLook.start(static_cast<int>(std::max<int64_t>(100, dueMs + 100 - nowMs)));
        return;
    }
    // Stopped before the handler runs, so one Start reports at most one stall.
    Stop();
    if (m_onStall)
        m_onStall(cause);
}

void RecordingWatch::PaceLooks(int64_t nowMs, int64_t grownBytes)
{
    // What these files would take over a stall time at the rate of the last looks, by several such writers.
    const int64_t sinceMs = std::max<int64_t>(1, nowMs - m_lookMs);
    m_lookMs = nowMs;
    // 4 MB grown in 2 s with a stallMs of 30000 gives 60 MB, times LowDiskWriters; a shrunk file
    // counts as no growth.
    const int64_t reach = std::max<int64_t>(0, grownBytes) * stallMs / sinceMs * LowDiskWriters;
    const int64_t free = m_files.empty() ? -1 : FreeBytesAt(m_files.front());
    // Unknown free space counts as low, which keeps the regular looks on.
    const bool low = free < 0 || free < DiskFullBytes + std::max(LowDiskBytes, reach);
    if (!low)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start(tickMs);
}

void RecordingWatch::SetTimingForTests(int tick, int64_t stall, int kill)
{
    tickMs = tick > 0 ? tick : TickMs;
    stallMs = stall > 0 ? stall : StallMs;
    killMs = kill > 0 ? kill : KillBoundMs;
}

int RecordingWatch::StalledPlayerKillMs()
{
    return killMs;
}

int64_t FilesBytes(const std::vector<std::string>& files)
{
    // A missing file adds 0 bytes, so deleting one that held data shows up in Check as a change.
    int64_t total = 0;
    for (const std::string& file : files) {
        struct stat info { };
        if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            total += info.st_size;
    }
    return total;
}

int64_t FilesWrittenMs(const std::vector<std::string>& files)
{
    int64_t newest = 0;
    for (const std::string& file : files) {
        struct stat info { };
        if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            newest = std::max<int64_t>(newest, info.st_mtim.tv_sec * 1000LL + info.st_mtim.tv_nsec / 1000000);
    }
    return newest;
}

int64_t FreeBytesAt(const std::string& path)
{
    struct statvfs fs { };
    if (::statvfs(folderOf(path).c_str(), &fs) != 0)
        return -1;
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

bool DiskFullAt(const std::string& path)
{
    const int64_t free = FreeBytesAt(path);
    // A failed query (-1) does not count as a full disk.
    return free >= 0 && free < RecordingWatch::DiskFullBytes;
}

RecordingCause OutputFolderProblem(const std::string& outputPath, std::string* folder)
{
    const std::string dir = folderOf(outputPath);
    // Set before the tests, so the caller has the folder on failure too.
    if (folder)
        *folder = dir;
    struct stat info { };
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return RecordingCause::FolderMissing;
    // access() says yes to root on a read-only mount: try it for real.
    std::string probe = dir + "/.velnaro-write-XXXXXX";
    // mkstemp writes the chosen name into probe, which unlink needs afterwards.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return errno == ENOSPC ? RecordingCause::DiskFull : RecordingCause::FolderNotWritable;
    ::close(fd);
    ::unlink(probe.c_str());
    return RecordingCause::None;
}

int64_t NowMs()
{
    // Wall-clock time, since Check compares it with the files' modification times.
    return QDateTime::currentMSecsSinceEpoch();
}
