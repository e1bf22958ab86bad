#!/usr/bin/env bash
# Makes tools/startup-order/startup-order.txt: the functions of the program
# module and of the executable that a start runs, by which their links put
# them side by side (CMakeLists.txt). Run it again when the start-up path has changed much; a
# list that has grown old costs memory, never correctness.
#
#   tools/startup-order/make-order.sh [BUILD_FOLDER (default build)]
#
# It starts the built program under valgrind's callgrind (shown, hidden, and
# in the three languages; offscreen, with a task list and a channel list like
# a returning user's), lets each run idle, and names the functions of the
# module and the executable that ran. Needs valgrind (not a build dependency).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
order=$source_dir/tools/startup-order/startup-order.txt
work=$(mktemp -d /tmp/velnaro-startup-runs.XXXXXX)
trap '[ -n "${KEEP_RUNS:-}" ] || rm -rf "$work"' EXIT
command -v valgrind >/dev/null || { echo "make-order.sh: valgrind is needed (apt install valgrind)" >&2; exit 1; }

# The program in the profile at $1, with the arguments after it; with
# exec_in set, the calling subshell becomes it.
run_velnaro() {
    local root=$1
    shift
    ${exec_in:+exec} env -i HOME="$root" PATH="$PATH" QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$root/config" \
        XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/runtime" XDG_CACHE_HOME="$root/cache" \
        DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
        ${profiler:-} "$build/velnaro" "$@"
}

# A returning user: settings, 100 channels, 40 tasks in the future (some
# repeating, some of another file type, some into a folder that is gone), and
# one whose window passed while Velnaro was not running.
profile() {
    local root=$1 language=$2
    mkdir -p "$root/config/Velnaro" "$root/data/Velnaro" "$root/runtime" "$root/Videos"
    chmod 700 "$root/runtime"
    {
        echo "#EXTM3U"
        for i in $(seq 1 100); do
            echo "#EXTINF:-1 tvg-id=\"c$i\" group-title=\"News\",Channel $i"
            echo "udp://@239.0.0.$i:1234"
        done
    } >"$root/list.m3u"
    printf '[General]\nVLCLocation=/usr/bin/vlc\nChannelFile=%s/list.m3u\nGUILng=%s\n' "$root" "$language" \
        >"$root/config/Velnaro/Velnaro.conf"
    # The wake notice of a first start, already seen.
    touch "$root/data/Velnaro/wake-notice"
    local i folder extra
    for i in $(seq 1 40); do
        folder=$root/Videos extra=()
        [ $((i % 4)) -eq 0 ] && folder=$root/Gone
        [ $((i % 5)) -eq 0 ] && extra+=(--repeat weekdays)
        [ $((i % 7)) -eq 0 ] && extra+=(--type mp4)
        run_velnaro "$root" --add --channel $((i % 100 + 1)) \
            --start "2031-$(printf %02d $((3 + i / 28)))-$(printf %02d $((i % 28 + 1))) 20:00:00" \
            --duration 1:00:00 --file "$folder/Recording $i.ts" "${extra[@]}" >/dev/null 2>&1
    done
    run_velnaro "$root" --add --channel 1 --start "$(date -d '-1 hour' '+%Y-%m-%d %H:%M:%S')" --duration 0:10:00 \
        --file "$root/Videos/Passed.ts" >/dev/null 2>&1
}

# One start, profiled until it has idled a while: its functions are added to
# the list in the order callgrind first names them.
record() {
    local name=$1 language=$2
    shift 2
    local root=$work/$name
    profile "$root" "$language"
    (profiler="valgrind --tool=callgrind --demangle=no --callgrind-out-file=$work/$name.out" exec_in=1 \
        run_velnaro "$root" "$@" >/dev/null 2>&1) &
    local pid=$!
    sleep 25
    callgrind_control -d $pid >/dev/null
    sleep 2
    kill -TERM $pid
    wait $pid || true
}

record shown ENG
record hidden SLV /MIN
record croatian HRV

python3 - "$work" "$order" <<'PYTHON'
import glob, re, sys
work, order = sys.argv[1], sys.argv[2]
names, seen = [], set()
for path in sorted(glob.glob(work + "/*.out.*"), key=lambda p: ("shown" not in p, p)):
    objects, current, called = {}, None, None
    for line in open(path, errors="replace"):
        m = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if m:
            kind, key, name = m.groups()
            if name:
                objects[key] = name
            if kind == "ob":
                current = objects.get(key)
            else:
                called = objects.get(key)
            continue
        m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if not m:
            continue
        kind, key, name = m.groups()
        obj = current if kind == "fn" else (called or current)
        if kind == "cfn":
            called = None
        if not name or not obj or not obj.endswith(("/libvelnaro-program.so", "/velnaro")):
            continue
        name = re.sub(r"'\d+$", "", name)  # a recursion level
        if name.startswith("0x") or name in seen:
            continue
        seen.add(name)
        names.append(name)
open(order, "w").write("\n".join(names) + "\n")
print(f"{len(names)} functions in {order}")
PYTHON
