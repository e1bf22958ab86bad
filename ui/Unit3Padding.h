#pragma once

// The padding of the settings dialog, in a row of its own above the rule:
//
//   StartEarlyLabel, StartEarlyBox   "Start early:" StartEarly in minutes
//   EndLateLabel, EndLateBox         "End late:"    EndLate in minutes
//
// The settings hold seconds; a value that is not whole minutes (set by
// another tool) stays as it is unless the user changes its box.

class TForm3;

// Once, right after the form is built (before its layout is taken as the design).
void InstallPaddingControls(TForm3* form);
void LocalizePaddingControls(TForm3* form);
// Opening: the boxes from StartEarly and EndLate.
void LoadPaddingBoxes(TForm3* form);
// OK: StartEarly and EndLate from the boxes; a change plans the next
// recording again (its wake moves with the padding).
void StorePaddingBoxes(TForm3* form);
