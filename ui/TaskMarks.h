#pragma once

// The marks of the task list, in the name cell: a task with a problem
// (core/TaskCheck.h) gets a warning icon, a repeating task (whose date is its
// next occurrence) a repeat icon, one with both the warning with a small
// repeat mark; the name, date, start and end cells give the reasons and the
// repeat days as their tooltip. The tray icon's tooltip tells what happens
// next (core/NextEvent.h).
//
// The overlaps are judged from what happens now: a task that records is
// never told it waits, and one that waits for the others is told so only
// while they hold their places (core/TaskCheck.h, with the scheduler's
// recordings, sched/TaskCheckContext.h).
//
// The marks follow the list by themselves: every change of the grid (an
// edit, a delete, a sort, a status) and every start and end of a recording
// asks for a fresh look, gathered into one
// a moment later (after the list is painted; at start-up after the window's
// first frame, a quarter of a second at most); so do a change of the settings
// or the channel list (RequestTaskMarks), and the passing of time (once a
// minute, with the main window's keep-awake timer: one wake-up for both).

class TForm1;

// Once, when the main window is built.
void InstallTaskMarks(TForm1* form);
// A fresh look a moment from now.
void RequestTaskMarks(TForm1* form);
// At once (the minute's look, tests).
void RefreshTaskMarks(TForm1* form);
