#pragma once

// The recording limit of the settings dialog, in a row of its own above the rule:
//
//   RecordingLimitLabel, RecordingLimitBox   "Recordings:" MaxRecordings (1..16)
//   RecordingLimitHint                       "at once (your provider may allow fewer)"
//
// The tooltip of all three says why fewer may be wiser: a provider that allows
// fewer connections refuses the next one.

class TForm3;

// Once, right after the form is built (before its layout is taken as the design).
void InstallRecordingLimitControls(TForm3* form);
void LocalizeRecordingLimitControls(TForm3* form);
// Opening: the box from MaxRecordings. OK: MaxRecordings from the box.
void LoadRecordingLimitBox(TForm3* form);
void StoreRecordingLimitBox(TForm3* form);
