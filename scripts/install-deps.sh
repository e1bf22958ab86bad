#!/usr/bin/env bash
# Installs the Debian 12 packages that Velnaro needs to build, run and test.
# Only missing packages are installed, so running it again costs a second.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
    libcurl4-openssl-dev libzip-dev libdbus-1-dev libsqlite3-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libexpat1-dev libxml2-dev
    vlc-bin vlc-plugin-base vlc-plugin-qt vlc-plugin-video-output
    ffmpeg python3 python3-pyftpdlib dbus python3-dbusmock python3-gi
    xvfb xauth x11-utils libxcb1-dev libcap2-bin util-linux passwd procps desktop-file-utils systemd
    clang libclang-rt-14-dev lld
    dpkg-dev file lintian appstream man-db groff-base
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
