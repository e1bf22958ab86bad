#!/usr/bin/env bash
# A live test channel for trying Velnaro: ffmpeg sends a test picture with a
# tone as MPEG-TS over UDP to 127.0.0.1, and a channel list points at it.
set -euo pipefail

port=${VELNARO_DEMO_PORT:-5004}
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
list="$data_home/Velnaro/demo-channels.m3u"
mkdir -p "$(dirname "$list")"
cat >"$list" <<M3U
#EXTM3U
#EXTINF:0,Velnaro test channel
udp://@127.0.0.1:$port
M3U

cat <<TEXT
Channel list: $list

In Velnaro (make run): Settings, "Channel list" = the path above, OK.
Then Add, a start a minute ahead, a duration of 0:01:00, a name, OK.

The test channel now plays on udp://127.0.0.1:$port; Ctrl+C stops it.
TEXT

exec ffmpeg -hide_banner -loglevel error -re \
    -f lavfi -i "testsrc2=size=640x360:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -c:v mpeg2video -b:v 2M -g 25 -c:a mp2 -b:a 192k \
    -f mpegts "udp://127.0.0.1:$port?pkt_size=1316"
