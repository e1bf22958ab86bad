#pragma once

// Follows what a running recording writes: the size of its files. Nothing
// written for StallMs is a stall; so is a full disk under files that stopped
// growing (no point waiting for that). It looks when a stall would be due,
// StallMs after the last write, so a player that writes on costs one look in
// StallMs; while the disk has little room left (little enough that writers
// many times as fast as this one could fill it before that look), it looks
// every TickMs as well, so that a full disk is told as soon as the files stop.

#include "sched/OutcomeJudge.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RecordingWatch {
public:
    static constexpr int TickMs = 7500; // 8 a minute, while the disk is low
    static constexpr int64_t StallMs = 15000;
    // Less free space than this under files that do not grow: the disk is full.
    static constexpr int64_t DiskFullBytes = 256 * 1024;
    // The disk counts as low, and is looked at every TickMs, with less free
    // space than this, or than LowDiskWriters times what these files took
    // over StallMs, above DiskFullBytes.
    static constexpr int64_t LowDiskBytes = 64 * 1024 * 1024;
    static constexpr int64_t LowDiskWriters = 8;

    using StallHandler = std::function<void(RecordingCause)>;

    RecordingWatch();
    // A try after the first has failed when it has written nothing this long
    // after its start (a channel that is still away): the back-off between
    // tries governs, not the stall time.
    static constexpr int64_t FirstWriteMs = 6000;

    // Watches these files from nowMs on; onStall is called once, on the UI
    // thread. retry: a later try of the recording (FirstWriteMs applies).
    void Start(const std::vector<std::string>& files, int64_t nowMs, StallHandler onStall, bool retry = false);
    void Stop();
    bool Active() const { return m_active; }
    // One look at the files (the timer's; at the end of a part, the last one).
    void Check(int64_t nowMs);
    // A stalled player is asked to end (SIGTERM); after this long it is killed.
    static constexpr int KillBoundMs = 20000;
    static int StalledPlayerKillMs();
    // Tests of the scheduler's healing shorten the look, the stall and the
    // kill bound (0: back to the above).
    static void SetTimingForTests(int tickMs, int64_t stallMs, int killMs = 0);

    int64_t Bytes() const { return m_bytes; }
    int64_t LastGrowthMs() const { return m_lastGrowthMs; }
    // Whether it looks every TickMs now (the disk is low).
    bool LooksOften() const { return m_timer.isActive(); }

private:
    // Starts or stops the looks every TickMs by the free space left (after a look that saw growth).
    void PaceLooks(int64_t nowMs, int64_t grownBytes);

    // The looks every TickMs, while the disk is low.
    QTimer m_timer;
    // A look right when the stall would be due (StallMs after the last write,
    // or after the start): pushed on while the files grow, so it costs no
    // wake-up then, and a stall is seen on time rather than at the next tick.
    QTimer m_stallLook;
    std::vector<std::string> m_files;
    StallHandler m_onStall;
    int64_t m_startedMs = 0;
    int64_t m_lastGrowthMs = 0;
    int64_t m_bytes = 0;
    int64_t m_firstWriteMs = 0;
    int64_t m_lookMs = 0; // the last look that saw growth, for the rate of writing
    bool m_active = false;
};

// The bytes of these files together (missing files count 0).
int64_t FilesBytes(const std::vector<std::string>& files);
// When any of them was last written (ms since the epoch; 0 when none is there).
int64_t FilesWrittenMs(const std::vector<std::string>& files);
// Whether the file system holding this path has less than DiskFullBytes free.
bool DiskFullAt(const std::string& path);
// The bytes free to us on the file system holding this path; -1 when unknown.
int64_t FreeBytesAt(const std::string& path);
// What keeps a recording from writing into the folder of this output path:
// FolderMissing, FolderNotWritable (tried by creating a file there) or None.
// *folder gets the folder.
RecordingCause OutputFolderProblem(const std::string& outputPath, std::string* folder);

// Milliseconds since the epoch, now.
int64_t NowMs();
