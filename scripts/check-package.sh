#!/usr/bin/env bash
# Checks a built Velnaro package: lintian finds no error and no warning, the
# files a Debian user expects are there (copyright, changelog, manual page,
# software-centre entry), the programs are stripped and linked dynamically,
# the manual page renders without warnings and appstreamcli accepts the
# metainfo. Prints what each tool said; exits non-zero on the first fault.
#   scripts/check-package.sh build/velnaro_1.6a_amd64.deb
set -euo pipefail

deb=${1:?usage: check-package.sh PACKAGE.deb}
[ -f "$deb" ] || { echo "no such package: $deb" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAULT: $*" >&2; exit 1; }

echo "== lintian"
# Warnings fail too: every tag that stays must be overridden with its reason.
lintian --fail-on error,warning --info --pedantic --show-overrides "$deb" 2>&1 \
    | grep -v 'running with root privileges' | tee "$work/lintian.txt" || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings"

dpkg-deb -x "$deb" "$work/root"
root=$work/root

echo "== files"
for path in usr/bin/velnaro usr/libexec/velnaro/velnaro-wake-helper \
    usr/share/doc/velnaro/copyright usr/share/doc/velnaro/changelog.gz usr/share/man/man1/velnaro.1.gz \
    usr/share/applications/velnaro.desktop usr/lib/systemd/user/velnaro.service; do
    [ -f "$root/$path" ] || fail "missing /$path"
done
head -n 1 "$root/usr/share/doc/velnaro/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "copyright is not in the machine-readable format"
version=$(dpkg-deb -f "$deb" Version)
zcat "$root/usr/share/doc/velnaro/changelog.gz" >"$work/changelog.txt"
head -n 1 "$work/changelog.txt" | grep -q "^velnaro ($version) " \
    || fail "the changelog's first entry is not version $version"
zcat "$root/usr/share/man/man1/velnaro.1.gz" >"$work/velnaro.1"
grep -q "^\.TH VELNARO 1 .* \"velnaro $version\"" "$work/velnaro.1" \
    || fail "the manual page does not name version $version"
grep -q "<release version=\"$version\"" "$root"/usr/share/metainfo/*.metainfo.xml \
    || fail "the metainfo's releases do not list version $version"
dpkg-deb -f "$deb" Recommends | grep -qw ffmpeg || fail "the package does not recommend ffmpeg"

for program in "$root"/usr/bin/* "$root"/usr/libexec/velnaro/* $(find "$root/usr/lib" -name "*.so" 2>/dev/null); do
    description=$(file -b "$program")
    echo "${program#"$root"}: $description"
    case $description in *", stripped"*) ;; *) fail "${program#"$root"} is not stripped" ;; esac
    case $description in *"dynamically linked"*) ;; *) fail "${program#"$root"} is not linked dynamically" ;; esac
done

# Modules the program loads itself (dlopen) must lie where the built program
# looks for them: the executable loads the program module, which loads the rest.
[ -n "$(find "$root/usr/lib" -name libvelnaro-program.so -path '*/velnaro/modules/*')" ] \
    || fail "missing the program module libvelnaro-program.so"
strings "$root/usr/bin/velnaro" $(find "$root/usr/lib" -name libvelnaro-program.so -path '*/velnaro/*') \
    >"$work/strings.txt"
while IFS= read -r module; do
    relative=${module#"$root"/usr/}
    grep -qF "$relative" "$work/strings.txt" || fail "velnaro does not look for /usr/$relative"
    echo "/usr/$relative: where velnaro looks for it"
done < <(find "$root/usr/lib" -name '*.so' -path '*/velnaro/*' 2>/dev/null)

echo "== desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/velnaro.desktop"

echo "== appstreamcli validate --no-net"
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || fail "no metainfo in /usr/share/metainfo"
appstreamcli validate --no-net --pedantic "${metainfo[@]}"
# The component names the desktop file the package installs.
grep -q '<launchable type="desktop-id">velnaro.desktop</launchable>' "${metainfo[0]}" \
    || fail "the metainfo does not launch velnaro.desktop"

echo "== man -l"
# groff's warnings (bad requests, lines that do not fit) go to stderr.
MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$root/usr/share/man/man1/velnaro.1.gz" >"$work/man.txt" 2>"$work/man-warnings.txt"
if [ -s "$work/man-warnings.txt" ]; then
    cat "$work/man-warnings.txt" >&2
    fail "the manual page renders with warnings"
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -q "^$section\$" "$work/man.txt" || fail "the manual page has no $section section"
done
echo "$(wc -l <"$work/man.txt") lines rendered"

echo "package checks passed: $deb"
