#!/bin/sh
# Captures what one terminal emulator sends for the key chords of the
# decoder's capture tests, in keypad transmit mode (smkx), as real key
# presses (XTEST, through xdotool) into its window under a virtual X server
# of its own (Xvfb, US layout, Num Lock off), with no window manager. The
# terminal runs with an empty home of its own, so its settings are its
# defaults. A developer's tool: nothing installs or runs it.
#
#   tools/capture_terminal_keys.sh OUT_TSV TERMINAL VERSION COMMAND...
#
# COMMAND starts the terminal so that it runs the program named after it;
# the driver appends a script that runs the capture tool (glyphpad_capture_keys,
# built with the project, never installed). The rows are appended to OUT_TSV
# (no header line). The chords are those of xterm's smkx rows in
# tests/data/terminal-keys.tsv, and the columns are the same.
#
# tests/data/more-terminal-keys.tsv was made with these (Debian 12 packages
# rxvt-unicode, stterm, xfce4-terminal, lxterminal, mlterm, alacritty,
# konsole, qterminal), after its header line:
#
#   T=tools/capture_terminal_keys.sh OUT=tests/data/more-terminal-keys.tsv
#   $T $OUT rxvt-unicode 9.30 urxvt -e
#   $T $OUT st 0.9 st -e
#   $T $OUT xfce4-terminal "1.0.4 (VTE 0.70.6)" xfce4-terminal --disable-server -x
#   $T $OUT lxterminal "0.4.0 (VTE 0.70.6)" lxterminal -e
#   $T $OUT mlterm 3.9.0 mlterm -e
#   $T $OUT alacritty 0.11.0 alacritty -e
#   $T $OUT konsole 22.12.3 konsole -e
#   $T $OUT qterminal 1.2.0 qterminal -e
#
# Each takes about a minute; with different CAPTURE_DISPLAY numbers they can
# run side by side into files of their own.
#
# Environment: CAPTURE_KEYS, the built capture tool (default
# build/release/glyphpad_capture_keys); CAPTURE_DISPLAY, the display number
# to start Xvfb on (default 90).
# Needs Xvfb, xdotool, xmodmap and iconv (Debian: xvfb, xdotool,
# x11-xserver-utils, libc-bin).
set -eu
[ $# -ge 4 ] || { echo "usage: $0 OUT_TSV TERMINAL VERSION COMMAND..." >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1 terminal=$2 version=$3
shift 3
tool=${CAPTURE_KEYS:-$root/build/release/glyphpad_capture_keys}
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
display=:${CAPTURE_DISPLAY:-90}
chords=$root/tests/data/terminal-keys.tsv

work=$(mktemp -d)
xvfb_pid=""
terminal_pid=""
cleanup() {
    [ -n "$terminal_pid" ] && kill "$terminal_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
tries=0
until xdotool getmouselocation >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || { echo "Xvfb $display did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done

awk -F '\t' '$1 == "xterm" && $4 == "smkx" { print $5 }' "$chords" >"$work/chords"

# The characters typed as text get keys of their own in the keymap before
# the terminal starts: xdotool would otherwise remap a key just for the
# moment of the press, and some terminals read the key after it is undone.
spare_keycodes=$(xmodmap -pke | awk 'NF == 3 && $2 > 8 { print $2 }')
: >"$work/typed"
for text in $(sed -n 's/^type://p' "$work/chords"); do
    keycode=${spare_keycodes%% *}
    spare_keycodes=${spare_keycodes#* }
    [ -n "$keycode" ] || { echo "no spare keycode for $text" >&2; exit 1; }
    code_point=$(printf '%s' "$text" | iconv -f UTF-8 -t UTF-32BE | od -An -tx1 | tr -d ' \n')
    keysym=$(printf 'U%04X' "0x$code_point")
    xmodmap -e "keycode $keycode = $keysym"
    printf '%s\t%s\n' "$text" "$keysym" >>"$work/typed"
done

mkfifo "$work/control"
# Only the first start runs the tool: a terminal that opens another window
# of its own for a chord (mlterm's Ctrl+F1) runs the same command there.
cat >"$work/run.sh" <<EOF
#!/bin/sh
mkdir '$work/started' 2>/dev/null || exit 0
exec '$tool' '$work/control' '$work/rows.tsv' '$terminal' '$version' 2>'$work/tool.log'
EOF
chmod +x "$work/run.sh"

mkdir "$work/home"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
    XDG_DATA_HOME=$work/home/.local/share LC_ALL=C.UTF-8 LANG=C.UTF-8 \
    "$@" "$work/run.sh" >"$work/terminal.log" 2>&1 &
terminal_pid=$!
tries=0
until [ -e "$work/rows.tsv.ready" ]; do
    tries=$((tries + 1))
    [ $tries -lt 300 ] || { echo "$terminal: the capture tool did not start" >&2; cat "$work/terminal.log" >&2; exit 1; }
    sleep 0.1
done
tries=0
window=""
until [ -n "$window" ]; do
    window=$(xdotool search --onlyvisible --name glyphpad-capture 2>/dev/null | head -n 1 || true)
    # Some terminals (Konsole) keep their own title: with no window
    # manager, the only visible top-level window is the terminal's.
    if [ -z "$window" ] && [ $tries -ge 30 ]; then
        window=$(xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | head -n 1 || true)
    fi
    tries=$((tries + 1))
    [ -n "$window" ] || [ $tries -lt 100 ] || { echo "$terminal: no window titled glyphpad-capture" >&2; exit 1; }
    [ -n "$window" ] || sleep 0.1
done
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5

top_level_windows() {
    xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | sort
}
top_level_windows >"$work/windows"

# A chord the terminal keeps for itself may open a window of its own (a help
# dialog, a menu, another terminal window) that takes the keys after it.
# Close it with Escape sent to that window, or else take it off the screen,
# and give the terminal the focus back; the log says which chords did it.
close_stray_windows() {
    tries=0
    while :; do
        stray=$(top_level_windows | comm -13 "$work/windows" - | head -n 1)
        [ -n "$stray" ] || break
        tries=$((tries + 1))
        [ $tries -le 3 ] || { echo "$terminal: window $stray stays open after $1" >&2; exit 1; }
        echo "$terminal: $1 opened a window of the terminal's own" >>"$work/strays"
        if [ $tries -le 2 ]; then
            xdotool windowfocus "$stray" 2>/dev/null || true
            xdotool key Escape
        else
            xdotool windowunmap "$stray" 2>/dev/null || true
        fi
        sleep 0.3
    done
    [ $tries -eq 0 ] || { xdotool windowfocus "$window"; sleep 0.2; }
}

send() {
    printf '%s\n' "$1" >"$work/control"
    sleep 0.15
    case $1 in
        "(query"*) sleep 0.2 ;;
        "Num_Lock (off again)") xdotool key Num_Lock ;;
        "[NumLock on] "*) xdotool key "${1#\[NumLock on\] }" ;;
        type:*) xdotool key "$(awk -F '\t' -v t="${1#type:}" '$1 == t { print $2 }' "$work/typed")" ;;
        *) xdotool key "$1" ;;
    esac
    sleep 0.2
    close_stray_windows "$1"
}

while IFS= read -r chord; do
    send "$chord"
done <"$work/chords"
printf 'END\n' >"$work/control"

tries=0
while [ "$(wc -l <"$work/rows.tsv")" -lt "$(wc -l <"$work/chords")" ]; do
    tries=$((tries + 1))
    [ $tries -lt 50 ] || {
        echo "$terminal: $(wc -l <"$work/rows.tsv") of $(wc -l <"$work/chords") rows" >&2
        tail -n 3 "$work/rows.tsv" "$work/tool.log" "$work/terminal.log" >&2
        exit 1
    }
    sleep 0.1
done
cat "$work/rows.tsv" >>"$out"
[ ! -e "$work/strays" ] || sort -u "$work/strays" >&2
echo "$terminal: $(wc -l <"$work/rows.tsv") rows"
