#!/usr/bin/env bash
# What measuring loudness costs: 20 MP3s of 30 s converted to MP3 with and
# without --replaygain album (target: at most 1.05 times the time without),
# and --analyze against loudgain over the same files (target: at most 0.5
# times loudgain's time). Run after `make build`:
#   bench/loudness-vs-peers.sh [build-dir]
set -euo pipefail
build=${1:-build}
# shellcheck source=bench/measure.sh
. "$(dirname "$0")/measure.sh"

echo "Generating 20 stereo 44.1 kHz MP3s of 30 s..."
for i in $(seq -w 1 20); do
  sox -q -n -r 44100 -c 2 -b 16 "$work/track$i.wav" synth 30 pinknoise sine $((200 + 10#$i * 20)) vol 0.5
  lame --quiet -b 192 --tl "Album" "$work/track$i.wav" "$work/in/track$i.mp3"
  rm "$work/track$i.wav"
done

# best NAME COMMAND...: the fastest of three runs, taken in turn with the
# other commands so that a busy moment does not decide.
declare -A bestOf
measure() {
  local name=$1; shift
  rm -rf "$work/out"
  local out
  out=$(run "$name" "$@")
  if [[ -z ${bestOf[$name]:-} ]] || awk -v a="${out% *}" -v c="${bestOf[$name]% *}" 'BEGIN { exit !(a < c) }'; then
    bestOf[$name]=$out
  fi
}
for round in 1 2 3; do
  for jobs in 1 2; do
    measure "plain$jobs" "$cli" -q --jobs "$jobs" --format mp3 --output "$work/out" "$work/in"
    measure "gain$jobs" "$cli" -q --jobs "$jobs" --format mp3 --replaygain album --output "$work/out" "$work/in"
  done
  measure analyze "$cli" --analyze "$work/in"
  measure loudgain loudgain -a -q -O "$work"/in/*.mp3
done

ratio() { awk -v a="${1% *}" -v b="${2% *}" 'BEGIN { printf "%.3f", a / b }'; }
printf '\n%-44s %9s %12s\n' "run" "wall (s)" "peak (MB)"
for name in plain1 gain1 plain2 gain2 loudgain analyze; do
  printf '%-44s %9.2f %12.1f\n' "$name" "${bestOf[$name]% *}" "$(awk -v k="${bestOf[$name]#* }" 'BEGIN { print k / 1024 }')"
done
echo
for jobs in 1 2; do
  r=$(ratio "${bestOf[gain$jobs]}" "${bestOf[plain$jobs]}")
  echo "MP3 -> MP3 --jobs $jobs with --replaygain album: $r of the time without ($(awk -v r="$r" 'BEGIN { print r <= 1.05 ? "met" : "MISSED" }'))"
done
r=$(ratio "${bestOf[analyze]}" "${bestOf[loudgain]}")
echo "--analyze: $r of loudgain's time ($(awk -v r="$r" 'BEGIN { print r <= 0.5 ? "met" : "MISSED" }'))"
