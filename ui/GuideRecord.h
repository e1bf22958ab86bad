#pragma once

// Recording a programme of the guide: a task for its channel, start and stop
// made through the same code as --record-programme (the padding is the
// scheduler's; the name "<title> YYYY-MM-DD HHMM.<ext>" in the default
// folder; the default file type), or, when the user holds Shift, the task
// editor opened on those values so that they can be changed before OK.

#include "core/GuideStore.h"

#include <QString>

struct GuideRecordOutcome {
    int row = 0; // the new task's row, 0 when none was made
    QString error; // why none was made (empty when cancelled in the editor)
    QString problems; // the task check's problems, one a line
};

GuideRecordOutcome RecordFromGuide(const GuideEntry& programme, bool editFirst);
