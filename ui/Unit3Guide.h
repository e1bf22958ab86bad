#pragma once

// The programme guide in the settings dialog, in two rows of its own above
// the rule (below the padding row):
//
//   GuideLabel, GuideUrlEdit   "Programme guide:" GuideUrl (addresses separated by commas)
//   GuideNote                  where the guide comes from when the field is empty (the
//                              channel list's header), or the update's progress and outcome
//   GuideUpdateButton          "Update guide": an update now, in the background

class TForm3;

// Once, right after the padding row is installed.
void InstallGuideControls(TForm3* form);
void LocalizeGuideControls(TForm3* form);
// After the dialog's fitting: the field and the note follow the edits' column
// (shift) and the dialog's growth (grow).
void FitGuideControls(TForm3* form, int shift, int grow);
// Opening: the field from GuideUrl and the note.
void LoadGuideControls(TForm3* form);
// OK: GuideUrl from the field; a new address updates the guide.
void StoreGuideControls(TForm3* form);
