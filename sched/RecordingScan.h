#pragma once

// The scan of a recording's files (MediaScan), off the UI thread: a 2-hour
// recording takes ffprobe seconds to read, and the scheduler must go on
// meanwhile (see bench_media_scan).

#include "sched/MediaScan.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Whether files can be scanned: ffprobe is installed and tests have not
// switched the probe off (SetMediaProbeEnabledForTests).
bool MediaScanAvailable();

// Scans the files of each part on a thread of its own; done gets the scans
// (for each part, one per file) on the thread that created the object.
class RecordingScan : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::vector<std::vector<MediaScan>> scans)>;
    // A file is given up after this; its scan then reads as not complete.
    static constexpr int FileTimeLimitMs = 10 * 60 * 1000;

    RecordingScan(std::vector<std::vector<std::string>> partFiles, Done done);
    // A scan still running is cut off, and done is not called.
    ~RecordingScan() override;
    void Start();

private:
    std::vector<std::vector<std::string>> m_partFiles;
    Done m_done;
    std::atomic<bool> m_cancel { false };
    std::thread m_worker;
};
