#!/usr/bin/env bash
# Wavorin started as a person would, on a virtual display with a fresh home:
# the window opens on the folder named by LastDir, F3 converts its files into
# DesDir, the progress window ends its batch, and closing the window through
# the File menu writes Config.ini.
# Usage: desktop_session.sh WAVORIN FIXTURE_DIR
set -euo pipefail
wavorin=${1:?} fixtures=${2:?}

if [ -z "${DISPLAY_READY:-}" ]; then
  exec env DISPLAY_READY=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

root=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; rm -rf "$root"' EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_RUNTIME_DIR=$root/run
mkdir -p "$XDG_CONFIG_HOME/Wavorin" "$XDG_RUNTIME_DIR" "$root/music/Album" "$root/out"
chmod 700 "$XDG_RUNTIME_DIR"
for f in tagged.mp3 stereo44k_3s.mp3 mono44k_3s.mp3; do cp "$fixtures/$f" "$root/music/Album/"; done
printf '[OUTPUT]\nLastDir=%s\nDesDir=%s/\n' "$root/music/Album" "$root/out" > "$XDG_CONFIG_HOME/Wavorin/Config.ini"

fail() { echo "desktop_session: $*" >&2; exit 1; }
# wait_for SECONDS COMMAND...: polls until the command succeeds.
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
outputs() { [ "$(ls "$root/out" | wc -l)" -eq 3 ]; }

"$wavorin" 2>"$root/stderr.txt" &
pid=$!
wait_for 20 xdotool search --onlyvisible --name '^Wavorin$' || fail "no main window"
win=$(xdotool search --onlyvisible --name '^Wavorin$' | head -1)
wait_for 10 xdotool windowfocus --sync "$win" || fail "the main window takes no focus"
# The folder's files are listed meanwhile, under the listing's own caption:
# Convert waits for a window whose title has been the program's for a second.
calm=0
for ((n = 0; n < 300 && calm < 10; n++)); do
  if xdotool search --onlyvisible --name '^Wavorin$' >/dev/null 2>&1; then calm=$((calm + 1)); else calm=0; fi
  sleep 0.1
done
[ "$calm" -ge 10 ] || fail "the first listing did not end"

xdotool key F3
wait_for 60 xdotool search --name '^Finished Converting$' || fail "the batch did not finish"
outputs || fail "expected 3 outputs, got: $(ls "$root/out")"
for f in tagged stereo44k_3s mono44k_3s; do
  codec=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$root/out/$f.mp3")
  [ "$codec" = mp3 ] || fail "$f.mp3 is not an MP3 file ($codec)"
done
title=$(ffprobe -v error -show_entries format_tags=title -of csv=p=0 "$root/out/tagged.mp3")
[ "$title" = "Song Title" ] || fail "tagged.mp3 lost its title ($title)"

# A click on Finish (bottom right) closes the progress window; then File > Exit (the last item).
prog=$(xdotool search --onlyvisible --name '^Finished Converting$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$prog")"
xdotool mousemove $((X + WIDTH - 56)) $((Y + HEIGHT - 25)) click 1
wait_for 10 sh -c "! xdotool search --name '^Finished Converting$'" || fail "the progress window stayed"
eval "$(xdotool getwindowgeometry --shell "$win")"
for attempt in 1 2 3; do
  xdotool mousemove $((X + 18)) $((Y + 9)) click 1
  sleep 1
  xdotool key Up Return
  wait_for 10 sh -c "! kill -0 $pid" && break
  [ "$attempt" -lt 3 ] || fail "the window did not close"
  xdotool key Escape
done
wait "$pid" || fail "wavorin exited with status $?"
pid=

ini=$XDG_CONFIG_HOME/Wavorin/Config.ini
grep -qx "LastDir=$root/music/Album" "$ini" || fail "LastDir not written: $(cat "$ini")"
grep -qx "OutputFormat=2" "$ini" || fail "settings not written: $(cat "$ini")"
echo "desktop_session: converted 3 files, closed, Config.ini written"
