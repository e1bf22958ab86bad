#!/usr/bin/env bash
# The wake helper as a root install leaves it (cmake --install, as `sudo make
# install` runs it): with cap_wake_alarm, and for the members of the group
# velnaro-wake only (root:velnaro-wake 0750), which the installing user joins.
# Another user cannot run it, so cannot wake the computer at will; the user
# who installed can. Needs root and the test user (scripts/prepare-test-user.sh).
set -euo pipefail
build=$1
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root"; exit 0; }
id velnaro-test >/dev/null 2>&1 || { echo "SKIP: no user velnaro-test"; exit 0; }
command -v setcap >/dev/null || [ -x /usr/sbin/setcap ] || { echo "SKIP: no setcap"; exit 0; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
SUDO_USER=velnaro-test cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    exit 1
}
helper=$work/prefix/libexec/velnaro/velnaro-wake-helper
[ -f "$helper" ] || { echo "no helper at $helper"; exit 1; }
getcap "$helper" | grep -q cap_wake_alarm || {
    echo "the helper has no capability (a file system without them?)"
    grep -i warning "$work/install.log" && { echo "SKIP: capabilities not possible here"; exit 0; }
    exit 1
}
mode=$(stat -c '%a %U %G' "$helper")
[ "$mode" = "750 root velnaro-wake" ] || { echo "the helper is '$mode', not '750 root velnaro-wake'"; exit 1; }
id -nG velnaro-test | grep -qw velnaro-wake || { echo "the installing user did not join velnaro-wake"; exit 1; }

# Another user (nobody, in no group of ours) cannot run it at all. (From a
# shell, as a user would: setpriv's own exec is not checked the same way here.)
if setpriv --reuid nobody --regid nogroup --clear-groups -- /bin/sh -c 'exec "$0"' "$helper" </dev/null \
    >"$work/other.out" 2>&1; then
    echo "another user ran the wake helper: $(cat "$work/other.out")"
    exit 1
fi
grep -q ready "$work/other.out" && { echo "another user got an alarm timer"; exit 1; }

# The user who installed gets its alarm timer (it ends when its input ends).
answer=$(setpriv --reuid velnaro-test --regid velnaro-test --init-groups -- /bin/sh -c 'exec "$0"' "$helper" </dev/null)
[ "$answer" = ready ] || { echo "the installing user's helper said '$answer'"; exit 1; }
echo "ok"
