#pragma once

// What the scheduler's rooms (each recorder, the end of a recording) share
// with the scheduler itself: the attached window, the UI thread's object for
// timers and hand-overs, and how they name tasks and the Record button.
// UI thread only.

#include <cstdint>
#include <string>

class QObject;
class SchedulerView;

// The attached window (nullptr when none).
SchedulerView* AttachedSchedulerView();
// On the UI thread: the target of timers and hand-overs; lives for the whole process.
QObject* SchedulerUiContext();
// The name of TaskTable[task] as messages give it (empty for no such row).
std::string SchedulerTaskName(int32_t task);
// The Record button's two captions, in the interface language.
std::string RecordCaption();
std::string StopCaption();
