#pragma once

class TForm2;
class TForm3;

// The task editor (Form2) and the settings dialog (Form3) are made the first
// time they are needed, not at start-up: a Velnaro waiting in the tray never
// pays for their widgets (about 2.4 MiB, more than the main window's). Until
// then Form2 and Form3 are null, and whatever would only refresh them (a
// language switch, a mode switch) has nothing to do: they read the settings
// in force when they are made.
TForm2& TaskEditor();
TForm3& SettingsDialog();

// Whether the first-run settings dialog is due: no player or no channel list
// chosen yet. Start-up then makes the settings dialog at once, since its
// creation queues that first opening.
bool SettingsDialogDueAtStart();
