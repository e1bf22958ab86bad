#pragma once

// The guide in the task editor: the start box's tooltip names the programme
// on the task's channel at its start, and "From guide…" (GuideButton, left
// of OK) fills the channel, date, start and end from a picked programme.

#include "core/GuideStore.h"

class TForm2;

// Once, when the editor is built.
void InstallEditorGuide(TForm2* form);
// The captions of the interface language.
void LocalizeEditorGuide(TForm2* form);
// Puts the programme's channel, date, start and end into the editor (and,
// with withName, the name --record-programme gives); false when its channel
// is not in the list.
bool FillEditorFromProgramme(TForm2* form, const GuideEntry& programme, bool withName);
// The tooltip of the start box anew (the boxes changed).
void ShowEditorProgramme(TForm2* form);
