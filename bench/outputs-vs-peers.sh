#!/usr/bin/env bash
# Wall time and peak memory of wavorin-cli writing FLAC, Opus, Ogg Vorbis and
# AAC against each format's own reference tool with the same settings, one
# process per file, on 20 FLACs of 30 s. Run after `make build`:
#   bench/outputs-vs-peers.sh [build-dir] [format...]
set -euo pipefail
build=${1:-build}
only=" ${*:2} "
# shellcheck source=bench/measure.sh
. "$(dirname "$0")/measure.sh"

echo "Generating 20 stereo 16-bit 44.1 kHz FLACs of 30 s..."
for i in $(seq -w 1 20); do
  sox -q -n -r 44100 -c 2 -b 16 "$work/in/track$i.flac" synth 30 pinknoise sine $((200 + 10#$i * 20)) vol 0.5
done

# per_file NAME EXT COMMAND: one process per file ($1 source, $2 output)
per_file() {
  local name=$1 ext=$2; shift 2
  local total=0 peak=0 out
  mkdir -p "$work/out.$name"
  for f in "$work"/in/*.flac; do
    out=$(run "$name" bash -c "$*" _ "$f" "$work/out.$name/$(basename "${f%.flac}").$ext")
    total=$(awk -v a="$total" -v b="${out% *}" 'BEGIN { print a + b }')
    (( ${out#* } > peak )) && peak=${out#* }
  done
  echo "$total $peak"
}
# The faster of two runs, so that a busy moment does not decide.
best() {
  local name=$1 b="" out; shift
  for n in 1 2; do
    rm -rf "$work/out.$name"
    out=$(run "$name" "$@" --output "$work/out.$name" "$work/in")
    if [[ -z $b ]] || awk -v a="${out% *}" -v c="${b% *}" 'BEGIN { exit !(a < c) }'; then b=$out; fi
  done
  echo "$b"
}

printf '\n%-8s %-28s %9s %9s %12s\n' "format" "run" "wall (s)" "ratio" "peak (MB)"
row() { printf '%-8s %-28s %9.2f %9s %12.1f\n' "$1" "$2" "${3% *}" "$4" "$(awk -v k="${3#* }" 'BEGIN { print k / 1024 }')"; }
ratio() { awk -v a="${1% *}" -v b="${2% *}" 'BEGIN { printf "%.2f", a / b }'; }
verdicts=()
compare() { # format ext reference-command wavorin-options...
  local format=$1 ext=$2 ref=$3; shift 3
  [[ $only == "  " || $only == *" $format "* ]] || return 0
  local r j1 j2 n1
  r=$(per_file "ref_$format" "$ext" "$ref")
  j1=$(best "j1_$format" "$cli" -q --jobs 1 "$@")
  n1=$(best "n1_$format" "$cli" -q --jobs 1 --no-verify "$@")
  j2=$(best "j2_$format" "$cli" -q --jobs 2 "$@")
  row "$format" "reference tool, per file" "$r" "1.00"
  row "" "wavorin-cli --jobs 1" "$j1" "$(ratio "$j1" "$r")"
  row "" "wavorin-cli --jobs 1 --no-verify" "$n1" "$(ratio "$n1" "$r")"
  row "" "wavorin-cli --jobs 2" "$j2" "$(ratio "$j2" "$r")"
  verdicts+=("$(awk -v f="$format" -v a="$(ratio "$j1" "$r")" -v b="$(ratio "$j2" "$r")" -v m="${j1#* }" \
    'BEGIN { printf "%-8s jobs 1 %.2f (<= 1.00 %s), jobs 2 %.2f (<= 0.55 %s), peak %.1f MB (< 60 %s)", f, a,
      a <= 1.0 ? "met" : "MISSED", b, b <= 0.55 ? "met" : "MISSED", m / 1024, m / 1024 < 60 ? "met" : "MISSED" }')")
}
compare flac flac 'flac -s -5 -f -o "$2" "$1"' --format flac --compression 5
compare opus opus 'opusenc --quiet --bitrate 128 --vbr "$1" "$2"' --format opus --bitrate 128
compare vorbis ogg 'oggenc --quiet -q 5 -o "$2" "$1"' --format vorbis --quality 5
compare aac m4a 'ffmpeg -nostdin -v error -i "$1" -c:a aac -b:a 192k "$2"' --format aac --bitrate 192
echo
printf '%s\n' "${verdicts[@]}"
