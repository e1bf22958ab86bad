#!/usr/bin/env bash
# The user service as installed: the unit lands in lib/systemd/user under the
# prefix, starts that prefix's velnaro with --headless, and passes
# systemd-analyze verify without a single complaint.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
unit=$prefix/lib/systemd/user/velnaro.service
[ -f "$unit" ] || { echo "no unit at $unit"; exit 1; }
grep -qx "ExecStart=$prefix/bin/velnaro --headless" "$unit" || { echo "ExecStart is not the installed velnaro --headless:"; grep ExecStart "$unit"; exit 1; }
grep -qx "WantedBy=default.target" "$unit" || { echo "not wanted by default.target"; exit 1; }
# --man=no: the man page is checked by its own test; any warning (an unknown
# key, a program that is not there) fails the test, not only errors.
complaints=$(systemd-analyze verify --man=no "$unit" 2>&1) || { echo "$complaints"; exit 1; }
[ -z "$complaints" ] || { echo "$complaints"; exit 1; }

# The check itself can fail: a unit with a mistake in it is refused.
broken=$prefix/broken/velnaro.service
mkdir -p "$(dirname "$broken")"
sed 's|^ExecStart=.*|ExecStart=/nonexistent/velnaro --headless|' "$unit" >"$broken"
if systemd-analyze verify --man=no "$broken" >/dev/null 2>&1; then
    echo "systemd-analyze accepted a unit whose program does not exist"
    exit 1
fi
echo "ok"
