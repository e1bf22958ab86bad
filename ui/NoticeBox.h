#pragma once

#include <QString>

class QWidget;

// A non-modal message box that holds nothing up (later recordings go on
// while it waits), transient for the main window so that it stays on top of
// it and gets no task bar entry of its own. A box that comes while others are
// open is set off from the last one, so that none hides another exactly.
// While the main window is still being set up (not shown yet, but about to
// be) the box comes once the event loop runs, on top of the window.
// A command, when given, stands on a line of its own and is never wrapped.
void ShowNoticeBox(QWidget* mainWindow, const QString& message, const QString& command = {});
