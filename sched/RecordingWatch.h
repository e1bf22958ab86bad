#pragma once

// Follows what a running recording writes: the size of its files, looked at
// every TickMs (Velnaro's only wake-ups while it records, with the keep-awake
// timer's one a minute). Nothing written for StallMs is a stall; so is a full
// disk under files that stopped growing (no point waiting for that).

#include "sched/OutcomeJudge.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RecordingWatch {
public:
    static constexpr int TickMs = 6000; // 10 a minute
    static constexpr int64_t StallMs = 15000;
    // Less free space than this under files that do not grow: the disk is full.
    static constexpr int64_t DiskFullBytes = 256 * 1024;

    using StallHandler = std::function<void(RecordingCause)>;

    RecordingWatch();
    // Watches these files from nowMs on; onStall is called once, on the UI thread.
    void Start(const std::vector<std::string>& files, int64_t nowMs, StallHandler onStall);
    void Stop();
    bool Active() const { return m_active; }
    // One look at the files (the timer's; at the end of a part, the last one).
    void Check(int64_t nowMs);
    // Tests of the scheduler's healing shorten the look and the stall (0, 0: back to the above).
    static void SetTimingForTests(int tickMs, int64_t stallMs);

    int64_t Bytes() const { return m_bytes; }
    int64_t LastGrowthMs() const { return m_lastGrowthMs; }

private:
    QTimer m_timer;
    QTimer m_firstLook; // once, right at StallMs: a channel that never sends is told at once
    std::vector<std::string> m_files;
    StallHandler m_onStall;
    int64_t m_startedMs = 0;
    int64_t m_lastGrowthMs = 0;
    int64_t m_bytes = 0;
    bool m_active = false;
};

// The bytes of these files together (missing files count 0).
int64_t FilesBytes(const std::vector<std::string>& files);
// Whether the file system holding this path has less than DiskFullBytes free.
bool DiskFullAt(const std::string& path);
// What keeps a recording from writing into the folder of this output path:
// FolderMissing, FolderNotWritable (tried by creating a file there) or None.
// *folder gets the folder.
RecordingCause OutputFolderProblem(const std::string& outputPath, std::string* folder);

// Milliseconds since the epoch, now.
int64_t NowMs();
