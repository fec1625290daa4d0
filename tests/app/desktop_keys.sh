#!/usr/bin/env bash
# Wavorin driven from the keyboard under a window manager, on a desktop that
# has neither a browser nor a file manager: the folder tree keeps the focus
# after a choice (the arrow keys walk it), the menus open with Alt+letter and
# F10, and Help says what is missing instead of doing nothing.
# Usage: desktop_keys.sh WAVORIN FIXTURE_DIR
set -euo pipefail
wavorin=${1:?} fixtures=${2:?}

if [ -z "${DISPLAY_READY:-}" ]; then
  exec env DISPLAY_READY=1 xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$@"
fi
command -v openbox >/dev/null || { echo "desktop_keys: openbox is not installed"; exit 77; }

root=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null; rm -rf "$root"' EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_RUNTIME_DIR=$root/run
mkdir -p "$XDG_CONFIG_HOME/Wavorin" "$XDG_RUNTIME_DIR" "$root/out" "$root/stub"
chmod 700 "$XDG_RUNTIME_DIR"
for d in A B C; do
  mkdir -p "$root/music/$d"
  cp "$fixtures/stereo44k_3s.mp3" "$root/music/$d/$d.mp3"
done
# A folder big enough that its listing still runs (the tree disabled) when the
# window comes up: the tree must still have the keys once the listing ends.
for i in $(seq 1 1500); do ln "$root/music/A/A.mp3" "$root/music/A/a$i.mp3"; done
printf '[OUTPUT]\nLastDir=%s\nDesDir=%s/\n' "$root/music/A" "$root/out" > "$XDG_CONFIG_HOME/Wavorin/Config.ini"
# An opener that finds nothing to open with, as xdg-open does on such a desktop.
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/opened"\nexit 3\n' "$root" > "$root/stub/xdg-open"
chmod +x "$root/stub/xdg-open"

fail() { echo "desktop_keys: $*" >&2; import -window root "${SHOT:-/dev/null}" 2>/dev/null || true; exit 1; }
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
windows() { xdotool search --onlyvisible --name '^Wavorin$' 2>/dev/null | wc -l; }
windows_are() { [ "$(windows)" "$1" "$2" ]; } # windows_are -gt N
# A listing shows its own caption; the window is settled once its title has
# been the program's name for a second. Keys pressed while a listing runs go
# to the list, as the tree is disabled then.
settled() {
  local calm=0
  for ((i = 0; i < 600; i++)); do
    if [ "$(windows)" -gt 0 ]; then calm=$((calm + 1)); else calm=0; fi
    [ "$calm" -ge 10 ] && return 0
    sleep 0.1
  done
  return 1
}

openbox >/dev/null 2>&1 &
wm=$!
sleep 1
PATH=$root/stub:$PATH DBUS_SESSION_BUS_ADDRESS=unix:path=$root/no-bus "$wavorin" 2>"$root/stderr.txt" &
pid=$!
# The main window by its process: while its first listing runs, its title is
# the loading caption, not the program's name.
main_window() { xdotool search --onlyvisible --pid "$pid" --name '^(Wavorin|Loading files.*)$' 2>/dev/null | head -1; }
wait_for 20 sh -c "[ -n \"\$(xdotool search --onlyvisible --pid $pid --name '^(Wavorin|Loading files.*)\$' 2>/dev/null)\" ]" ||
  fail "no main window"
win=$(main_window) || true
[ -n "$win" ] || fail "no main window"

xdotool windowactivate --sync "$win" || fail "the main window cannot be activated"
settled || fail "the first listing did not end"

# Two steps down the tree: A, then B, then C. Had the first choice moved the
# focus to the list, the second step would walk the list instead.
xdotool key Down
sleep 0.5
settled || fail "the listing of B did not end"
xdotool key Down
sleep 0.5
settled || fail "the listing of C did not end"

# Alt+H opens Help; its first item opens the help page, which nothing can show.
before=$(windows)
xdotool key alt+h
sleep 0.5
xdotool key Return
wait_for 10 windows_are -gt "$before" || fail "Help said nothing on a desktop without a browser"
grep -q "/Help.html$" "$root/opened" || fail "Help did not ask the desktop to open the help page"
xdotool key Return # closes the message
wait_for 5 windows_are -eq "$before" || fail "the message did not close"

# F10 opens the File menu; its last item is Exit.
xdotool windowactivate --sync "$win"
xdotool key F10
sleep 0.5
xdotool key Up Return
wait_for 10 sh -c "! kill -0 $pid" || fail "F10, Up, Return did not close the window"
wait "$pid" || fail "wavorin exited with status $?"
pid=

lastdir=$(grep '^LastDir=' "$XDG_CONFIG_HOME/Wavorin/Config.ini")
[ "$lastdir" = "LastDir=$root/music/C" ] || fail "the tree lost the focus after a choice: $lastdir"
echo "desktop_keys: the tree kept the focus, Alt+H and F10 opened their menus, Help said what is missing"
