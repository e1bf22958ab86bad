#pragma once

// What the task table already plans for the programmes of the guide: a
// programme is planned when a task on its channel covers the middle of its
// time (a repeating task on each of its days), and it would be over the
// limit when recording it beside the planned tasks would need more than
// MaxRecordings recorders at some instant (padding included).

#include "core/GuideStore.h"

#include <cstdint>
#include <vector>

enum class GuideMark {
    None,
    Planned, // a task records it
    OverLimit, // a task for it would overlap more planned tasks than may record at once
};

class GuidePlanMarks {
public:
    // The task table as it is now (TaskTable, TaskCount, the padding and MaxRecordings).
    GuidePlanMarks();

    GuideMark markOf(const GuideEntry& programme) const;
    // The task row that records it (0 when none).
    int32_t plannedBy(const GuideEntry& programme) const;

private:
    struct Window {
        int32_t task = 0;
        int32_t channel = 0;
        int64_t start = 0, stop = 0; // the task's own times
        int64_t paddedStart = 0, paddedStop = 0;
    };
    std::vector<Window> m_windows; // by start
};
