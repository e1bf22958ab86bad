#pragma once

// Whether the desktop's tray speaks StatusNotifierItem (KDE and most panels
// today), where an icon reports only its primary activation, never a double
// click. Otherwise the tray, if any, is the XEmbed kind.
bool StatusNotifierTrayInUse();
