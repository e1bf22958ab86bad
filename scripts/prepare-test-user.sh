#!/usr/bin/env bash
# VLC refuses to run as root. When the tests run as root (as in CI), the tests
# that start the real player run it as this unprivileged user.
set -euo pipefail
user=velnaro-test
[ "$(id -u)" -eq 0 ] || exit 0
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /usr/sbin/nologin "$user"
