#!/usr/bin/env bash
# The README's try-it path, unattended: the demo channel of tools/demo.sh, a
# task a few seconds ahead, the real program (offscreen) and the real VLC.
# The task's file must come out playable with the task's length.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d)
chmod 0755 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME/Velnaro" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"
# VLC runs as the test user when we are root: it must be able to write here.
recordings=$work/recordings
mkdir -p "$recordings"
chmod 0777 "$recordings"

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
VELNARO_DEMO_PORT=$port "$source_dir/tools/demo.sh" >"$work/demo.log" 2>&1 &
pids+=($!)
list=$XDG_DATA_HOME/Velnaro/demo-channels.m3u
for _ in $(seq 50); do [ -s "$list" ] && break; sleep 0.1; done
grep -q "udp://@127.0.0.1:$port" "$list"

cat >"$XDG_CONFIG_HOME/Velnaro/Velnaro.conf" <<CONF
[General]
VLCLocation=$source_dir/tools/vlc-as-test-user.sh
ChannelFile=$list
DisplayRec=0
SuspendMode=0
GUILng=ENU
CONF

# One task: the first channel, MPEG-PS, starting 4 s from now for 6 s.
/usr/bin/python3 - "$XDG_DATA_HOME/Velnaro/velnaro.dat" "$recordings/demo" <<'PY'
import datetime, struct, sys
def ole(t):
    return (t - datetime.datetime(1899, 12, 30)).total_seconds() / 86400
start = datetime.datetime.now() + datetime.timedelta(seconds=4)
name = sys.argv[2].encode()
record = bytes([len(name)]) + name + bytes(255 - len(name))
record += struct.pack('<iiiddiiiiiB3x', 1, 1, 1, ole(start), ole(start + datetime.timedelta(seconds=6)),
                      0, 0, 4096, 192, 2, 0)
header = bytes([9]) + b'VELNARO15' + bytes(298)
open(sys.argv[1], 'wb').write(header + record)
PY

QT_QPA_PLATFORM=offscreen "$build/velnaro" >"$work/velnaro.log" 2>&1 &
velnaro=$!
pids+=($velnaro)

# Start in 4 s, 6 s of recording, then VLC finishes the file and ends.
started=$SECONDS
while [ $((SECONDS - started)) -lt 40 ]; do
    if [ $((SECONDS - started)) -ge 11 ] && ! pgrep -f "$recordings/demo" >/dev/null; then break; fi
    sleep 0.2
done
kill -TERM "$velnaro"
wait "$velnaro" || { echo "velnaro exited with $?"; cat "$work/velnaro.log"; exit 1; }

[ -s "$recordings/demo.mpg" ] || { echo "no recording"; ls -la "$recordings"; cat "$work/velnaro.log"; exit 1; }
duration=$(ffprobe -v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1 "$recordings/demo.mpg")
streams=$(ffprobe -v error -show_entries stream=codec_type -of default=noprint_wrappers=1:nokey=1 "$recordings/demo.mpg" | sort | tr '\n' ' ')
echo "recorded $recordings/demo.mpg: $duration s, streams: $streams"
[ "$streams" = "audio video " ] || { echo "expected one audio and one video stream"; exit 1; }
/usr/bin/python3 -c "import sys; d=float('$duration'); sys.exit(0 if 5.0 <= d <= 7.0 else 1)" \
    || { echo "expected about 6 s"; exit 1; }
# The whole picture decodes: 25 frames a second, less what VLC needs to start.
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of default=noprint_wrappers=1:nokey=1 "$recordings/demo.mpg")
echo "decoded $frames video frames"
[ "$frames" -ge 110 ] || { echo "expected at least 110 frames"; exit 1; }
