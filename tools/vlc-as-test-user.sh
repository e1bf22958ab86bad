#!/usr/bin/env bash
# Starts Debian's VLC for the tests. VLC refuses to run as root, so as root it
# runs as the unprivileged user that scripts/prepare-test-user.sh creates.
# exec all the way down: the process the caller started is VLC itself, so a
# SIGTERM sent to it reaches the player and lets it finish its files.
# The environment passes through (a hidden recording comes without DISPLAY).
set -eu
player=${VELNARO_TEST_VLC:-/usr/bin/vlc}
user=velnaro-test
if [ "$(id -u)" -eq 0 ]; then
    home=$(getent passwd "$user" | cut -d: -f6)
    if [ -z "$home" ]; then
        echo "vlc-as-test-user.sh: no user $user; run scripts/prepare-test-user.sh" >&2
        exit 127
    fi
    export HOME="$home" USER="$user" LOGNAME="$user"
    # The caller's XDG folders belong to root: VLC keeps its own files in the test user's home.
    unset XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
    # The change of user clears the parent-death signal Velnaro asked for: kept,
    # so that the player still finishes its file when Velnaro dies.
    exec setpriv --reuid "$user" --regid "$user" --init-groups --pdeathsig keep -- "$player" "$@"
fi
exec "$player" "$@"
