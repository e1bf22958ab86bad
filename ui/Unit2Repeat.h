#pragma once

// The task editor's repeat choice and its check at OK.
//
//   RepeatLabel                "Repeat:"
//   RepeatBox                  Once, Daily, Monday to Friday, Weekly (on the
//                              date box's weekday), Chosen days
//   RepeatDay1 ... RepeatDay7  Monday ... Sunday, toggles: the days the choice
//                              means; the user sets them for "Chosen days"
//
// They stand in a row of their own under the transcoding group; the dialog
// grows by that row and OK and Cancel move down with it.

#include <cstdint>

// The height of the repeat row: what the dialog grows by and OK and Cancel move down.
inline constexpr int RepeatRowHeight = 30;

class TForm2;
struct TTaskRecord;

// Once, after the form is built.
void InstallRepeatChoice(TForm2* form);
// The captions of the current language.
void LocalizeRepeatChoice(TForm2* form);
// Opening: the task's mask (0 when adding), read against the date box's day.
void LoadRepeatChoice(TForm2* form, uint8_t mask);
// The mask the choice stands for (0 for once, and for chosen days with none ticked).
uint8_t ChosenRepeatMask(const TForm2* form);

// OK: the repeat mask into the task, and its start moved on to the first
// chosen day when the date box's day is not one (a task set on a Saturday to
// repeat Monday to Friday begins on Monday).
void StoreRepeatChoice(const TForm2* form, TTaskRecord& task);

// OK: the check of the task as it will be stored at row (TaskCount + 1 for a
// new one), among the others. With any problem a box lists them and asks
// whether to save anyway: true for Yes (and when there is no problem; notes
// such as waking from sleep are not asked about), false for No.
bool ConfirmTaskProblems(TForm2* form, const TTaskRecord& task, int row);
