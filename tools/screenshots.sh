#!/usr/bin/env bash
# Pictures of Velnaro as a user sees it: on a private X server (Xvfb) with a
# window manager (openbox) and a tray (trayer), in English, Slovenian and
# Croatian, with a small demo task list. For each language it saves the main
# window, the task editor and the settings dialog as opened by a click, any
# message box that comes up at start, the tray with the icon, and the whole
# screen:
#   tools/screenshots.sh FOLDER [PROGRAM]      (PROGRAM: build/velnaro)
# A developer tool; it installs nothing. Needs: xvfb openbox trayer xdotool
# x11-utils imagemagick dbus (sudo apt install xvfb openbox trayer xdotool
# x11-utils imagemagick).
set -euo pipefail

out=${1:?usage: tools/screenshots.sh FOLDER [PROGRAM]}
program=$(realpath "${2:-build/velnaro}")
[ -x "$program" ] || { echo "no program at $program (make build first)" >&2; exit 2; }
for tool in Xvfb openbox trayer xdotool xwininfo import convert dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done
mkdir -p "$out"
out=$(realpath "$out")

# Runs the rest inside a private session bus, so that nothing reaches the
# desktop this is started from.
if [ -z "${VELNARO_SCREENSHOTS_INNER:-}" ]; then
    VELNARO_SCREENSHOTS_INNER=1 exec dbus-run-session -- "$0" "$out" "$program"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 seconds for a visible window whose name matches $2; prints its id.
wait_window() {
    local deadline=$((SECONDS + $1)) id
    while [ $SECONDS -lt $deadline ]; do
        id=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | tail -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}

# A picture of one window with its frame (the window manager's parent window).
shoot() {
    local id=$1 file=$2 frame
    frame=$(xwininfo -id "$id" -tree 2>/dev/null | sed -n 's/^  Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$frame" ] && [ "$frame" != "$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')" ] || frame=$id
    sleep 0.5 # let it paint
    import -window "$frame" "$out/$file"
    echo "saved $file"
}

Xvfb -displayfd 3 -screen 0 1024x640x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1
trayer --edge top --align right --widthtype request --height 26 --SetDockType true \
    --transparent false --tint 0xdddddd --expand true >"$work/trayer.log" 2>&1 &
pids+=($!)
sleep 1

# The demo channel list and tasks, the same for every language: three
# channels to record, then enough of them in groups for the channel search.
cat >"$work/channels.m3u" <<'M3U'
#EXTM3U
#EXTINF:-1 group-title="News",News 24
udp://@239.1.1.1:1234
#EXTINF:-1 group-title="Sport",Sport
udp://@239.1.1.2:1234
#EXTINF:-1 group-title="Film",Film
udp://@239.1.1.3:1234
M3U
i=4
for group in News Sport Film Kids Music; do
    for name in "Šport Klub" "Nova Sport" "Arena Sport" "Sportklub HD" "$group One" "$group Plus" "Eurosport 2"; do
        printf '#EXTINF:-1 group-title="%s",%s %d\nudp://@239.1.2.%d:1234\n' "$group" "$name" "$i" "$i" >>"$work/channels.m3u"
        i=$((i + 1))
    done
done

# A journal of every outcome, newest last, with the files of some of them.
journal_line() { # task outcome days-ago first-file files-json bytes covered reason
    local start end
    start=$(date -d "$3 days ago 20:00" --iso-8601=seconds)
    end=$(date -d "$3 days ago 21:00" --iso-8601=seconds)
    local started=\"$start\" ended=\"$end\"
    [ "$2" = missed ] && started=null ended=null
    printf '{"task":"%s","file":%s,"files":%s,"channel":"News 24","url":"udp://@239.1.1.1:1234","scheduled_start":"%s","scheduled_end":"%s","started":%s,"ended":%s,"bytes":%s,"covered_seconds":%s,"restarts":0,"outcome":"%s","reason":"%s"}\n' \
        "$1" "\"$4\"" "$5" "$start" "$end" "$started" "$ended" "$6" "$7" "$2" "$8"
}
tomorrow=$(date -d tomorrow +%F)
later=$(date -d '2 days' +%F)

for language in ENU:english SLV:slovenian HRV:croatian; do
    code=${language%%:*}
    name=${language#*:}
    home="$work/$name"
    mkdir -p "$home/config/Velnaro" "$home/data" "$home/runtime"
    chmod 700 "$home/runtime"
    cat >"$home/config/Velnaro/Velnaro.conf" <<CONF
[General]
VLCLocation=$(command -v vlc || echo /usr/bin/vlc)
ChannelFile=$work/channels.m3u
GUILng=$code
CONF
    export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime"
    mkdir -p "$home/data/Velnaro"
    : >"$home/news.ts"; : >"$home/match.mp4"
    {
        journal_line "news" done 5 "$home/news.ts" "[\"$home/news.ts\"]" 1825361920 3600 ""
        journal_line "match" short 4 "$home/match.mp4" "[\"$home/match.mp4\",\"$home/match (2).mp4\"]" 903741440 3012 \
            "the stream stopped before the end"
        journal_line "film" failed 3 "$home/film.avi" "[\"$home/film.avi\"]" 0 0 "no data came from the channel"
        journal_line "weather" stopped 2 "$home/weather.ts" "[\"$home/weather.ts\"]" 120586240 1230 "stopped by the user"
        journal_line "late show" missed 1 "" "[]" 0 0 "Velnaro was not running"
    } >"$home/data/Velnaro/recordings.jsonl"
    "$program" --add --channel "News 24" --start "$tomorrow 19:30:00" --duration 0:30:00 --file "$home/news.ts" >/dev/null
    "$program" --add --channel "Sport" --start "$tomorrow 21:00:00" --duration 1:45:00 --file "$home/match.mp4" >/dev/null
    "$program" --add --channel "Film" --start "$later 20:15:00" --duration 2:00:00 --file "$home/film.avi" >/dev/null

    "$program" >"$work/$name.log" 2>&1 &
    velnaro=$!
    main=$(wait_window 20 '^Velnaro 1\.6a$') || { cat "$work/$name.log" >&2; echo "no main window ($name)" >&2; exit 1; }
    sleep 1
    # A message box that comes up at start (for example the one about waking from sleep).
    # (The tray icon is a window of the program too, a small one: left out.)
    for id in $(xdotool search --onlyvisible --pid "$velnaro" 2>/dev/null); do
        width=$(xwininfo -id "$id" | sed -n 's/^  Width: //p')
        if [ "$id" != "$main" ] && [ "${width:-0}" -gt 64 ]; then
            shoot "$id" "start-message-$name.png"
            xdotool windowactivate --sync "$id" key Return 2>/dev/null || true
            sleep 0.5
        fi
    done
    shoot "$main" "main-window-$name.png"

    # The tray: the corner at the top right where trayer sits, enlarged.
    import -window root -crop 96x30+928+0 png:- | convert - +repage -scale 300% "$out/tray-$name.png"
    echo "saved tray-$name.png"
    import -window root "$out/screen-$name.png"
    echo "saved screen-$name.png"

    # The task editor, opened with Add (client 456,24, 75 x 25), and the
    # settings dialog, opened with Settings (client 8,228).
    xdotool mousemove --window "$main" 493 36 click 1
    if editor=$(wait_window 10 '(Task|snemanje|snimanje)$'); then
        shoot "$editor" "task-editor-$name.png"
        # The channel search: part of a name typed into the channel box
        # (client 56,48), the picker below it; the screen around both.
        xdotool mousemove --window "$editor" 150 58 click 1
        sleep 0.3
        xdotool key --window "$editor" ctrl+a
        xdotool type --delay 60 "sport"
        sleep 0.8
        eval "$(xwininfo -id "$editor" | sed -n 's/^  Absolute upper-left X: *\(-*[0-9]*\)/ex=\1/p;s/^  Absolute upper-left Y: *\(-*[0-9]*\)/ey=\1/p;s/^  Width: \([0-9]*\)/ew=\1/p')"
        import -window root -crop "$((ew + 40))x330+$((ex - 20))+$((ey - 30))" "$out/channel-search-$name.png"
        echo "saved channel-search-$name.png"
        xdotool key Escape
        sleep 0.3
        xdotool windowactivate --sync "$editor" key alt+F4 2>/dev/null || true
        sleep 0.5
    else
        echo "the task editor did not open ($name)" >&2
    fi
    xdotool mousemove --window "$main" 45 240 click 1
    if settings=$(wait_window 10 '^(Settings|Nastavitve|Postavke)$'); then
        shoot "$settings" "settings-$name.png"
        xdotool windowactivate --sync "$settings" key alt+F4 2>/dev/null || true
        sleep 0.5
    else
        echo "the settings dialog did not open ($name)" >&2
    fi

    # The recordings window, opened with Recordings (client 456,152).
    xdotool mousemove --window "$main" 493 164 click 1
    if recordings=$(wait_window 10 '^(Recordings|Posnetki|Snimke) – Velnaro$'); then
        shoot "$recordings" "recordings-$name.png"
        xdotool windowactivate --sync "$recordings" key Escape 2>/dev/null || true
        sleep 0.5
    else
        echo "the recordings window did not open ($name)" >&2
    fi

    kill -TERM "$velnaro"
    for _ in $(seq 100); do kill -0 "$velnaro" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$velnaro" 2>/dev/null && { echo "velnaro did not end on SIGTERM ($name)" >&2; kill -KILL "$velnaro"; }
    wait "$velnaro" 2>/dev/null || true
done
echo "pictures in $out"
