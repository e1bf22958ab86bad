#pragma once

#include <QIcon>

// The program's icon (res/gui.qrc, built into the static GUI library). The
// first call registers the resource: a static library's resource is not
// registered by itself, and the linker would drop its pictures.
QIcon VelnaroIcon();

// A mark of the task list, drawn for Velnaro (res/mark-NAME-16.png and -32):
// "warning" or "repeat". No icon theme is read for it.
QIcon MarkIcon(const char* name);
