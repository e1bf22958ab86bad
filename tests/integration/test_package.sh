#!/usr/bin/env bash
# Builds the Debian package as `make deb` does (a release build of its own, in
# a temporary folder) and checks it with scripts/check-package.sh: lintian
# without errors or warnings, copyright, changelog, manual page, metainfo,
# stripped and dynamically linked programs.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Few jobs: the other tests run beside this build.
make -C "$source_dir" --no-print-directory deb BUILD="$work" JOBS=4 >"$work/make.log" 2>&1 || {
    tail -n 40 "$work/make.log" >&2
    exit 1
}
packages=("$work"/velnaro_*_amd64.deb)
[ -f "${packages[0]}" ] || { echo "make deb left no package in $work" >&2; exit 1; }
"$source_dir/scripts/check-package.sh" "${packages[0]}"

# A package without its copyright file is refused: the check can fail.
dpkg-deb -R "${packages[0]}" "$work/broken"
rm "$work/broken/usr/share/doc/velnaro/copyright"
dpkg-deb -b "$work/broken" "$work/broken.deb" >/dev/null
if "$source_dir/scripts/check-package.sh" "$work/broken.deb" >"$work/broken.log" 2>&1; then
    echo "a package without a copyright file passed the check" >&2
    exit 1
fi
grep -q 'no-copyright-file\|missing /usr/share/doc/velnaro/copyright' "$work/broken.log"
echo "a package without a copyright file is refused"
