#!/usr/bin/env bash
# Pictures of Velnaro as a user sees it: on a private X server (Xvfb) with the
# test window manager (build/test-window-manager, or openbox where it is
# installed) and, where trayer is installed, a tray; in English, Slovenian and
# Croatian, with a task list that holds a recording of each outcome (done,
# short, failed, stopped, missed) and tasks still to come, one of them with a
# problem. For each language it saves the start's wake notice (Velnaro is
# started without CAP_WAKE_ALARM, as in a session), the main window, a status
# cell's tooltip, the task editor for adding and for editing, its save dialog,
# the question about a task with a problem, the settings dialog, the tray,
# the whole screen, and the programme guide (from a small XMLTV guide made
# here): now and next, a day and an hour chosen, a programme selected with
# its details, a search, a programme recorded from it, and the rules dialog:
#   tools/screenshots.sh FOLDER [PROGRAM]      (PROGRAM: build/velnaro)
# A developer tool; it installs nothing. Needs: xvfb xdotool x11-utils
# imagemagick dbus, and util-linux's setpriv for the wake notice.
set -euo pipefail

out=${1:?usage: tools/screenshots.sh FOLDER [PROGRAM]}
program=$(realpath "${2:-build/velnaro}")
[ -x "$program" ] || { echo "no program at $program (make build first)" >&2; exit 2; }
build=$(dirname "$program")
for tool in Xvfb xdotool xwininfo import convert dbus-run-session; do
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

# The windows of the program that are visible now, one id a line.
windows_of() {
    xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort || true
}

# Waits up to $2 seconds for a visible window of process $1 that is not in
# the list $3 and is larger than an icon; prints its id.
wait_new_window() {
    local deadline=$((SECONDS + $2)) id width
    while [ $SECONDS -lt $deadline ]; do
        for id in $(windows_of "$1"); do
            grep -qx "$id" <<<"$3" && continue
            width=$(xwininfo -id "$id" 2>/dev/null | sed -n 's/^  Width: //p')
            [ "${width:-0}" -gt 64 ] && { echo "$id"; return 0; }
        done
        sleep 0.2
    done
    return 1
}

# A picture of one window with its frame (the window manager's parent window, where it draws one).
shoot() {
    local id=$1 file=$2 frame
    frame=$(xwininfo -id "$id" -tree 2>/dev/null | sed -n 's/^  Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$frame" ] && [ "$frame" != "$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')" ] || frame=$id
    sleep 0.5 # let it paint
    import -window "$frame" "$out/$file"
    echo "saved $file"
}

# Closes a dialog or box with a click on the button at client X,Y ($2, $3), or
# by default on its lower right button (a box's OK or No, a file dialog's Cancel).
dismiss() {
    local x=${2:-} y=${3:-}
    if [ -z "$x" ]; then
        eval "$(xdotool getwindowgeometry --shell "$1")"
        x=$((WIDTH - 45)) y=$((HEIGHT - 22))
    fi
    xdotool mousemove --window "$1" "$x" "$y" click 1 2>/dev/null || true
    sleep 0.7
}

Xvfb -displayfd 3 -screen 0 1024x700x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
if [ -x "$build/test-window-manager" ]; then
    "$build/test-window-manager" >"$work/wm.log" 2>&1 &
else
    openbox --sm-disable >"$work/wm.log" 2>&1 &
fi
pids+=($!)
sleep 1
if command -v trayer >/dev/null; then
    trayer --edge top --align right --widthtype request --height 26 --SetDockType true \
        --transparent false --tint 0xdddddd --expand true >"$work/trayer.log" 2>&1 &
    pids+=($!)
    tray=1
    sleep 1
fi

# The channel list, the same for every language.
cat >"$work/channels.m3u" <<'M3U'
#EXTM3U
#EXTINF:-1 group-title="News",News 24
udp://@239.1.1.1:1234
#EXTINF:-1 group-title="Sport",Sport
udp://@239.1.1.2:1234
#EXTINF:-1 group-title="Film",Film
udp://@239.1.1.3:1234
M3U
# Enough channels in groups for the channel search.
i=4
for group in News Sport Film Kids Music; do
    for name in "Šport Klub" "Nova Sport" "Arena Sport" "Sportklub HD" "$group One" "$group Plus" "Eurosport 2"; do
        printf '#EXTINF:-1 group-title="%s",%s %d\nudp://@239.1.2.%d:1234\n' "$group" "$name" "$i" "$i" >>"$work/channels.m3u"
        i=$((i + 1))
    done
done
yesterday=$(date -d yesterday +%F)
tomorrow=$(date -d tomorrow +%F)
later=$(date -d '2 days' +%F)
offset=$(date +%:z)

# The programme guide for the list's channels (matched by name): three days
# from last midnight, programmes of 25 to 90 minutes with sub-titles, episode
# numbers, categories, descriptions and the marks of new and repeated airings.
make_guide() {
    local zone first channel kind t n length title sub episode mark i=0
    zone=$(date +%z)
    first=$(date -d 'today 00:00' +%s)
    local -a lengths=(30 45 60 90 25 55 40 60)
    local -a news=("News at Nine" "World Report" "Weather" "Dnevnik" "Vijesti u 5" "Business Today")
    local -a sport=("Live Football: Olimpija – Hajduk" "Tennis: Final" "Match of the Day" "Formula 1 – Grand Prix"
        "Skiing: Slalom, Kranjska Gora")
    local -a film=("The Long Road Home" "Casablanca" "Noćni vlak za Zagreb" "A Very Long Title of a Film That Does Not Fit in Its Column")
    local -a kids=("Cartoon Hour" "Risanke" "Crtići" "Little Explorers")
    local -a music=("Top 40" "Jazz Night" "Glasbeni večer" "Live at the Opera")
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n<tv generator-info-name="screenshots">\n'
        grep '^#EXTINF' "$work/channels.m3u" | sed 's/.*,//' | while read -r channel; do
            printf '<channel id="c%s"><display-name>%s</display-name></channel>\n' "${channel// /_}" "$channel"
        done
        grep '^#EXTINF' "$work/channels.m3u" | while read -r line; do
            channel=${line##*,}
            kind=$(sed -n 's/.*group-title="\([^"]*\)".*/\1/p' <<<"$line")
            t=$first
            n=0
            while [ "$t" -lt $((first + 3 * 86400)) ]; do
                length=${lengths[$(((n + i) % ${#lengths[@]}))]}
                case $kind in
                News) title=${news[$(((n + i) % ${#news[@]}))]} ;;
                Sport) title=${sport[$(((n + i) % ${#sport[@]}))]} ;;
                Film) title=${film[$(((n + i) % ${#film[@]}))]} ;;
                Kids) title=${kids[$(((n + i) % ${#kids[@]}))]} ;;
                *) title=${music[$(((n + i) % ${#music[@]}))]} ;;
                esac
                sub="Part $((n % 12 + 1))"
                episode="S0$((n % 3 + 1))E$(printf %02d $((n % 24 + 1)))"
                mark=""
                [ $((n % 3)) -eq 0 ] && mark="<new/>"
                [ $((n % 3)) -eq 1 ] && mark='<previously-shown/>'
                printf '<programme start="%(%Y%m%d%H%M%S)T %s" stop="%(%Y%m%d%H%M%S)T %s" channel="c%s">' \
                    "$t" "$zone" $((t + length * 60)) "$zone" "${channel// /_}"
                printf '<title>%s</title><sub-title>%s</sub-title>' "${title//&/&amp;}" "$sub"
                printf '<desc>%s: %s. Čas, kraj in ljudje – a story told in %d minutes.</desc>' "$kind" "$sub" "$length"
                printf '<category>%s</category><episode-num system="onscreen">%s</episode-num>%s</programme>\n' \
                    "$kind" "$episode" "$mark"
                t=$((t + length * 60))
                n=$((n + 1))
            done
            i=$((i + 1))
        done
        printf '</tv>\n'
    } >"$work/guide.xml"
}
make_guide

# A journal line of yesterday's window START-END (HH:MM:SS) of task NAME.
journal_line() {
    local name=$1 start=$2 end=$3 outcome=$4 reason=$5 covered=$6 bytes=$7 restarts=$8 home=$9
    local file="$home/videos/$name.ts" started="\"${yesterday}T$start$offset\"" ended="\"${yesterday}T$end$offset\""
    [ "$outcome" = missed ] && { started=null; ended=null; }
    printf '{"task":"%s","file":"%s","files":["%s"],"channel":"News 24","url":"udp://@239.1.1.1:1234",' \
        "$name" "$file" "$file"
    printf '"scheduled_start":"%sT%s%s","scheduled_end":"%sT%s%s","started":%s,"ended":%s,' \
        "$yesterday" "$start" "$offset" "$yesterday" "$end" "$offset" "$started" "$ended"
    printf '"bytes":%s,"covered_seconds":%s,"restarts":%s,"outcome":"%s","reason":"%s"}\n' \
        "$bytes" "$covered" "$restarts" "$outcome" "$reason"
}

for language in ENU:english SLV:slovenian HRV:croatian; do
    code=${language%%:*}
    name=${language#*:}
    home="$work/$name"
    mkdir -p "$home/config/Velnaro" "$home/data/Velnaro" "$home/runtime" "$home/videos"
    chmod 700 "$home/runtime"
    cat >"$home/config/Velnaro/Velnaro.conf" <<CONF
[General]
VLCLocation=$(command -v vlc || echo /usr/bin/vlc)
ChannelFile=$work/channels.m3u
GUILng=$code
GuideUrl=$work/guide.xml
CONF
    export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
        XDG_CACHE_HOME="$home/cache"
    "$program" --guide-update >/dev/null 2>&1 || echo "the guide could not be built ($name)" >&2
    add() { "$program" --add --channel "$1" --start "$2" --duration "$3" --file "$4" >/dev/null 2>&1 || true; }
    # Yesterday's windows, one of each outcome, and what is still to come.
    add "News 24" "$yesterday 12:00:00" 0:30:00 "$home/videos/done.ts"
    add "News 24" "$yesterday 13:00:00" 0:30:00 "$home/videos/short.ts"
    add "News 24" "$yesterday 14:00:00" 0:30:00 "$home/videos/failed.ts"
    add "News 24" "$yesterday 15:00:00" 0:30:00 "$home/videos/stopped.ts"
    add "News 24" "$yesterday 16:00:00" 0:30:00 "$home/videos/missed.ts"
    add "News 24" "$tomorrow 19:30:00" 0:30:00 "$home/videos/news.ts"
    add "Sport" "$tomorrow 21:00:00" 1:45:00 "$home/videos/match.mp4"
    add "Film" "$tomorrow 21:30:00" 2:00:00 "$home/videos/film.avi"
    add "Film" "$later 20:15:00" 2:00:00 "$home/videos/late film.ts"
    {
        journal_line done 12:00:00 12:30:00 done "" 1800 943718400 0 "$home"
        journal_line short 13:00:00 13:30:00 short "the stream stopped before the end" 1500 786432000 2 "$home"
        journal_line failed 14:00:00 14:30:00 failed "no data came from the channel" 0 0 1 "$home"
        journal_line stopped 15:00:00 15:30:00 stopped "stopped by the user" 900 471859200 0 "$home"
        journal_line missed 16:00:00 16:30:00 missed "Velnaro was not running" 0 0 0 "$home"
    } >"$home/data/Velnaro/recordings.jsonl"

    # Without CAP_WAKE_ALARM, as a session's program: the wake notice comes.
    start=("$program")
    command -v setpriv >/dev/null && [ "$(id -u)" -eq 0 ] && start=(setpriv --bounding-set=-wake_alarm -- "$program")
    "${start[@]}" >"$work/$name.log" 2>&1 &
    velnaro=$!
    pids+=($velnaro)
    main=$(wait_new_window "$velnaro" 20 "") || { cat "$work/$name.log" >&2; echo "no main window ($name)" >&2; exit 1; }
    sleep 1.5
    # A box that came up at start (the wake notice): shot and closed first.
    if box=$(wait_new_window "$velnaro" 2 "$main"); then
        shoot "$box" "start-message-$name.png"
        dismiss "$box"
    fi
    known=$(windows_of "$velnaro")
    shoot "$main" "main-window-$name.png"

    # A status cell's tooltip: the pointer over the "Short" row's status (grid at 8,24; rows 16 px).
    # (Qt shows tooltips in the active window only.)
    xdotool windowfocus --sync "$main" 2>/dev/null || true
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove $((X + 8 + 400)) $((Y + 24 + 18 + 16 + 8))
    sleep 0.3
    xdotool mousemove $((X + 8 + 402)) $((Y + 24 + 18 + 16 + 9))
    sleep 1.8
    import -window root -crop 560x200+$((X + 300))+$((Y + 60)) "$out/status-tooltip-$name.png"
    echo "saved status-tooltip-$name.png"
    xdotool mousemove 0 0

    if [ -n "${tray:-}" ]; then
        import -window root -crop 96x30+928+0 png:- | convert - +repage -scale 300% "$out/tray-$name.png"
        echo "saved tray-$name.png"
    fi
    import -window root "$out/screen-$name.png"
    echo "saved screen-$name.png"

    # The task editor, opened with Add (client 456,24, 75 x 25).
    xdotool mousemove --window "$main" 493 36 click 1
    if editor=$(wait_new_window "$velnaro" 10 "$known"); then
        shoot "$editor" "task-editor-add-$name.png"
        # Its save dialog, with ">>" (client 400,14, 24 x 24).
        xdotool mousemove --window "$editor" 412 26 click 1
        if dialog=$(wait_new_window "$velnaro" 10 "$known"$'\n'"$editor"); then
            shoot "$dialog" "save-dialog-$name.png"
            dismiss "$dialog"
        else
            echo "the save dialog did not open ($name)" >&2
        fi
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
        dismiss "$editor" 279 286 # Cancel (242,244 as designed, below the added repeat row)
    else
        echo "the task editor did not open ($name)" >&2
    fi

    # Editing the film that overlaps the match (row 8: grid top 24, header 18, rows 16), then OK: the question.
    xdotool mousemove --window "$main" 60 $((24 + 18 + 7 * 16 + 8)) click 1
    sleep 0.3
    xdotool mousemove --window "$main" 493 68 click 1
    if editor=$(wait_new_window "$velnaro" 10 "$known"); then
        shoot "$editor" "task-editor-edit-$name.png"
        # OK (114,244 as designed, below the added repeat row).
        xdotool mousemove --window "$editor" 151 286 click 1
        if question=$(wait_new_window "$velnaro" 5 "$known"$'\n'"$editor"); then
            shoot "$question" "question-problem-$name.png"
            dismiss "$question"
        fi
        dismiss "$editor" 279 286
    else
        echo "the editor did not open for editing ($name)" >&2
    fi

    # The settings dialog, opened with Settings (client 8,228).
    xdotool mousemove --window "$main" 45 240 click 1
    if settings=$(wait_new_window "$velnaro" 10 "$known"); then
        shoot "$settings" "settings-$name.png"
        # Cancel (250,184 as designed; each row added to the dialog moves it down).
        eval "$(xdotool getwindowgeometry --shell "$settings")"
        dismiss "$settings" 287 $((HEIGHT - 24))
    else
        echo "the settings dialog did not open ($name)" >&2
    fi

    # The recordings window, opened with Recordings (client 456,152).
    xdotool mousemove --window "$main" 493 164 click 1
    if recordings=$(wait_new_window "$velnaro" 10 "$known"); then
        shoot "$recordings" "recordings-$name.png"
        xdotool windowactivate --sync "$recordings" key Escape 2>/dev/null || true
        sleep 0.5
    else
        echo "the recordings window did not open ($name)" >&2
    fi


    # The programme guide, opened with Guide (client 456,228). Its keys in
    # this language: the hour chooser, the search box, the rules button.
    case $code in
    ENU) hour_key=alt+h search_key=alt+s rules_key=alt+u ;;
    SLV) hour_key=alt+u search_key=alt+i rules_key=alt+r ;;
    HRV) hour_key=alt+s search_key=alt+t rules_key=alt+r ;;
    esac
    cat >"$home/data/Velnaro/rules.json" <<'RULES'
{ "rules": [
  { "id": 1, "title": "News at Nine", "match": "exact", "channels": ["News 24"] },
  { "id": 2, "title": "football", "match": "contains", "days": ["sat", "sun"], "new_only": true },
  { "id": 3, "title": "^(Casablanca|The Long Road Home)$", "match": "regex", "from": "20:00", "to": "23:30" },
  { "id": 4, "title": "Jazz Night", "match": "exact", "on": false }
] }
RULES
    # Whatever the dialogs before left mapped (a popup) is not the guide.
    before_guide=$(windows_of "$velnaro")
    xdotool mousemove --window "$main" 493 240 click 1
    if guide=$(wait_new_window "$velnaro" 10 "$before_guide"); then
        xdotool windowactivate --sync "$guide" 2>/dev/null || true
        sleep 1
        shoot "$guide" "guide-now-$name.png"
        # Tomorrow at 20:00.
        xdotool key --window "$guide" alt+d
        sleep 0.3
        xdotool key --window "$guide" Down
        sleep 0.5
        xdotool key --window "$guide" "$hour_key"
        sleep 0.3
        xdotool type --window "$guide" --delay 80 "20"
        sleep 1
        shoot "$guide" "guide-day-hour-$name.png"
        # A programme selected: the third channel's "At 20:00" cell, its details beside.
        eval "$(xdotool getwindowgeometry --shell "$guide")"
        xdotool mousemove --window "$guide" $((WIDTH * 3 / 10)) 100 click 1
        sleep 1
        shoot "$guide" "guide-details-$name.png"
        # Recorded from the guide: the status says so, the programme is marked.
        xdotool key --window "$guide" Return
        sleep 1.5
        shoot "$guide" "guide-recorded-$name.png"
        # A search as the user types.
        xdotool key --window "$guide" "$search_key"
        sleep 0.3
        xdotool type --window "$guide" --delay 120 "film"
        sleep 1.5
        shoot "$guide" "guide-search-$name.png"
        # The rules.
        xdotool key --window "$guide" "$rules_key"
        if rules=$(wait_new_window "$velnaro" 10 "$before_guide"$'\n'"$guide"); then
            shoot "$rules" "rules-$name.png"
            xdotool windowactivate --sync "$rules" key Escape 2>/dev/null || true
            sleep 0.5
        else
            echo "the rules dialog did not open ($name)" >&2
        fi
        xdotool windowactivate --sync "$guide" key Escape 2>/dev/null || true
        sleep 0.5
    else
        echo "the guide window did not open ($name)" >&2
    fi

    kill -TERM "$velnaro"
    for _ in $(seq 100); do kill -0 "$velnaro" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$velnaro" 2>/dev/null && { echo "velnaro did not end on SIGTERM ($name)" >&2; kill -KILL "$velnaro"; }
    wait "$velnaro" 2>/dev/null || true
done
echo "pictures in $out"
