#pragma once

class QDBusConnection;
class QString;

// Whether the desktop's tray speaks StatusNotifierItem (KDE and most panels
// today), where an icon reports only its primary activation, never a double
// click. Otherwise the tray, if any, is the XEmbed kind.
//
// Decided as Qt decides which kind of tray icon it makes: a
// StatusNotifierWatcher on the session bus that reports a registered host.
// A watcher without a host (a panel that went away, a desktop that runs the
// watcher only) leaves Qt on the XEmbed tray, and so must this answer.
// Qt decides once per process; callers should too. On a platform other than
// xcb or Wayland (offscreen, a frame buffer) the answer is no, without asking.
bool StatusNotifierTrayInUse(const QString& platformName);
bool StatusNotifierTrayInUse(const QDBusConnection& bus);
