#!/usr/bin/env bash
# The tray kind on a real X server: with a StatusNotifierWatcher that reports
# a host, Qt's xcb platform makes a StatusNotifierItem icon, and the main
# window must agree (one click does not toggle it there). The offscreen GUI
# tests cannot show this: Qt makes no D-Bus tray offscreen. Qt decides once
# per process, so the row runs in a process of its own.
set -euo pipefail
build=$1
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb missing"; exit 0; }

root=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT

exec 3>"$root/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
[ -s "$root/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 "$root/display")
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

"$build/gui_tst_window_shell" "trayKindAsQtDecidesIt:watcher with a host: StatusNotifierItem" | tee "$root/out"
grep -q "^PASS   : WindowShellTest::trayKindAsQtDecidesIt(watcher with a host: StatusNotifierItem)" "$root/out"
