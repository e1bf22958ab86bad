#!/usr/bin/env bash
# Pushes a live MPEG-TS test stream over UDP to 127.0.0.1:PORT in real time:
# a test picture (MPEG-2) and one or two sine tones (MP2; track 1 at 440 Hz,
# track 2 at 1000 Hz). Runs until killed, or for SECONDS when given.
# Usage: live-test-stream.sh PORT [AUDIO_TRACKS (0..2, default 1)] [SECONDS]
# The player opens it as udp://@127.0.0.1:PORT.
set -eu
port=${1:?usage: live-test-stream.sh PORT [AUDIO_TRACKS] [SECONDS]}
tracks=${2:-1}
seconds=${3:-}
args=(-hide_banner -loglevel error -nostdin -re -f lavfi -i testsrc=size=320x240:rate=25)
maps=(-map 0:v)
tones=(440 1000)
for ((k = 0; k < tracks; k++)); do
    args+=(-f lavfi -i "sine=frequency=${tones[$k]}:sample_rate=48000")
    maps+=(-map "$((k + 1)):a")
done
[ -n "$seconds" ] && args+=(-t "$seconds")
args+=("${maps[@]}" -c:v mpeg2video -b:v 800k -g 12)
[ "$tracks" -gt 0 ] && args+=(-c:a mp2 -b:a 128k -ac 2)
exec ffmpeg "${args[@]}" -f mpegts "udp://127.0.0.1:${port}?pkt_size=1316"
