/*
 * Scans the files of all parts one after another on a worker thread, then hands the results,
 * grouped by part, to the callback through the Qt event queue.
 */
#include "sched/RecordingScan.h"

#include "platform/ExecutableSearch.h"
#include "sched/OutcomeJudge.h"

#include <QMetaObject>

bool MediaScanAvailable()
{
    return MediaProbeEnabled() && !FindExecutableOnPath("ffprobe").empty();
}

RecordingScan::RecordingScan(std::vector<std::vector<std::string>> partFiles, Done done)
    : m_partFiles(std::move(partFiles))
    , m_done(std::move(done))
{
}

RecordingScan::~RecordingScan()
{
    // Set before the join, which would otherwise wait for the remaining files to be scanned.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void RecordingScan::Start()
{
    // Call once: assigning to a thread that is still joinable ends the program.
    m_worker = std::thread([this] {
        std::vector<std::vector<MediaScan>> scans;
        for (const std::vector<std::string>& files : m_partFiles) {
            scans.emplace_back();
            for (const std::string& file : files)
                scans.back().push_back(ScanMediaFile(file, &m_cancel, FileTimeLimitMs));
        }
        if (m_cancel)
            return;
        // Queued to this object: dropped if it is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, scans = std::move(scans)]() mutable {
                // Emptied before the call, so the callback runs at most once.
                if (m_done)
                    std::exchange(m_done, nullptr)(std::move(scans));
            },
            Qt::QueuedConnection);
    });
}
