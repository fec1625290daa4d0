#!/usr/bin/env bash
# A library batch in the desktop program under a window manager, driven by
# keys: twelve files with a damaged one in the middle, two at once.
# - Going past failed files: F3 converts the eleven good ones and the window
#   ends finished; once the damaged file is mended, the list popup's Convert
#   Failed Again converts just it (no second copy of any other).
# - Stopping at the first failed file: the window ends stopped, and closing
#   it is the Finish button's plain close (no question).
# SHOT=file.png keeps a screenshot of the first batch's end.
# Usage: desktop_batch.sh WAVORIN FIXTURE_DIR
set -euo pipefail
wavorin=${1:?} fixtures=${2:?}

if [ -z "${DISPLAY_READY:-}" ]; then
  exec env DISPLAY_READY=1 xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$@"
fi
command -v openbox >/dev/null || { echo "desktop_batch: openbox is not installed"; exit 77; }

root=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null; rm -rf "$root"' EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_RUNTIME_DIR=$root/run
mkdir -p "$XDG_CONFIG_HOME/Wavorin" "$XDG_RUNTIME_DIR" "$root/music"
chmod 700 "$XDG_RUNTIME_DIR"
for i in 01 02 03 04 05 07 08 09 10 11 12; do cp "$fixtures/stereo44k_3s.mp3" "$root/music/track$i.mp3"; done
# Its first frames, then nothing a decoder can use.
{ head -c 4000 "$fixtures/stereo44k_3s.mp3"; head -c 200000 /dev/zero; } > "$root/music/track06.mp3"

fail() { echo "desktop_batch: $*" >&2; import -window root "${SHOT:-/dev/null}" 2>/dev/null || true; exit 1; }
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
titled() { xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null | head -1; }
has_window() { [ -n "$(titled "$1")" ]; }
outputs() { find "$1" -type f -name '*.mp3' | wc -l; }

openbox >/dev/null 2>&1 &
wm=$!
sleep 1

# Starts the program on the music folder, with `$1` for StopOnFailure, into `$2`.
start() {
  printf '[OUTPUT]\nLastDir=%s\nDesDir=%s/\n[BATCH]\nStopOnFailure=%s\nJobs=2\n' "$root/music" "$2" "$1" \
    > "$XDG_CONFIG_HOME/Wavorin/Config.ini"
  DBUS_SESSION_BUS_ADDRESS=unix:path=$root/no-bus "$wavorin" 2>>"$root/stderr.txt" &
  pid=$!
  wait_for 30 has_window Wavorin || fail "no main window"
  win=$(titled Wavorin)
  xdotool windowactivate --sync "$win" || fail "the main window cannot be activated"
  # The first listing shows its own caption; Convert waits until the title has
  # been the program's name for a second.
  local calm=0 n
  for ((n = 0; n < 600 && calm < 10; n++)); do
    if has_window Wavorin; then calm=$((calm + 1)); else calm=0; fi
    sleep 0.1
  done
  [ "$calm" -ge 10 ] || fail "the first listing did not end"
}
stop() {
  xdotool windowactivate --sync "$win" key alt+F4
  wait_for 20 sh -c "! kill -0 $pid" || fail "the program did not close"
  wait "$pid" || fail "wavorin exited with status $?"
  pid=
}

# Going past failed files.
start 0 "$root/out"
xdotool key F3
wait_for 60 has_window "Finished Converting" || fail "the batch did not finish"
sleep 0.5
[ -n "${SHOT:-}" ] && import -window root "$SHOT"
[ "$(outputs "$root/out")" -eq 11 ] || fail "$(outputs "$root/out") outputs, not 11"
[ ! -e "$root/out/track06.mp3" ] || fail "the damaged file left an output"
for f in "$root"/out/*.mp3; do
  d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
  awk -v d="$d" 'BEGIN { exit !(d > 2.95 && d < 3.05) }' || fail "$f lasts $d s"
done
xdotool windowactivate --sync "$(titled "Finished Converting")" key alt+F4
wait_for 10 sh -c "! xdotool search --all --onlyvisible --pid $pid --name '^Finished Converting\$'" ||
  fail "the finished window did not close"

# The damaged file mended, the list's popup converts just it again.
cp "$fixtures/stereo44k_3s.mp3" "$root/music/track06.mp3"
xdotool windowactivate --sync "$win"
# The list takes the keyboard with a click on its first row, then Menu opens its popup.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --window "$win" $((WIDTH * 2 / 3)) 110 click 1
sleep 0.3
xdotool key Menu
sleep 0.5
xdotool key Down Down Return
wait_for 60 has_window "Finished Converting" || fail "Convert Failed Again did not run"
[ "$(outputs "$root/out")" -eq 12 ] || fail "$(outputs "$root/out") outputs after Convert Failed Again, not 12"
[ -e "$root/out/track06.mp3" ] || fail "the mended file was not converted"
xdotool windowactivate --sync "$(titled "Finished Converting")" key alt+F4
sleep 0.5
stop

# Stopping at the first failed file.
{ head -c 4000 "$fixtures/stereo44k_3s.mp3"; head -c 200000 /dev/zero; } > "$root/music/track06.mp3"
start 1 "$root/stopped"
xdotool key F3
wait_for 60 has_window "Stopped at the first failed file" || fail "the batch did not end stopped"
n=$(outputs "$root/stopped")
[ "$n" -ge 4 ] && [ "$n" -le 7 ] || fail "$n outputs before the stop"
[ ! -e "$root/stopped/track12.mp3" ] || fail "the last file was converted after the stop"
xdotool windowactivate --sync "$(titled "Stopped at the first failed file")" key alt+F4
wait_for 10 sh -c "! xdotool search --all --onlyvisible --pid $pid --name '^Stopped at the first failed file\$'" ||
  fail "the stopped window did not close at once"
stop
echo "desktop_batch: 11 of 12 converted two at once, Convert Failed Again converted just the mended one, the stop ended in a finished window"
