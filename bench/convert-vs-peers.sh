#!/usr/bin/env bash
# Wall time and peak memory of wavorin-cli against the reference tools on the
# same files and settings. Run from the repository after `make build`:
#   bench/convert-vs-peers.sh [build-dir]
set -euo pipefail
build=${1:-build}
# shellcheck source=bench/measure.sh
. "$(dirname "$0")/measure.sh"

echo "Generating 20 stereo 44.1 kHz MP3s of 30 s..."
for i in $(seq -w 1 20); do
  sox -q -n -r 44100 -c 2 -b 16 "$work/src.wav" synth 30 pinknoise sine $((200 + 10#$i * 20)) vol 0.5
  lame --quiet -b 192 "$work/src.wav" "$work/in/track$i.mp3"
done
rm -f "$work/src.wav"

# per_file NAME: one process per file, reported as total wall time and the largest peak
per_file() {
  local name=$1; shift
  local total=0 peak=0 out
  for f in "$work"/in/*.mp3; do
    out=$(run "$name" bash -c "$*" _ "$f" "$work/out.$name/$(basename "$f")")
    total=$(awk -v a="$total" -v b="${out% *}" 'BEGIN { print a + b }')
    (( ${out#* } > peak )) && peak=${out#* }
  done
  echo "$total $peak"
}

# Two files at once against one at a time and against lame run two at a time,
# with the figures the parallel runner aims at.
jobs_vs_peers() {
  local j1 j2 l2 same=yes out
  echo "Converting with --jobs 1 and --jobs 2, and lame per file with xargs -P2..."
  j1=$(run jobs1 "$cli" -q --jobs 1 --output "$work/out.jobs1" "$work/in")
  j2=$(run jobs2 "$cli" -q --jobs 2 --output "$work/out.jobs2" "$work/in")
  mkdir -p "$work/out.lame2"
  # shellcheck disable=SC2016
  l2=$(run lame2 bash -c 'cd "$1" && printf "%s\0" *.mp3 |
    xargs -0 -P2 -I{} lame --quiet --mp3input -b 128 -q 9 --nores {} "$2/{}"' _ "$work/in" "$work/out.lame2")
  for out in "$work"/out.jobs1/*.mp3; do
    cmp -s "$out" "$work/out.jobs2/$(basename "$out")" || same=no
  done
  local mb ratio1 ratio2
  mb=$(awk -v k="${j2#* }" 'BEGIN { printf "%.1f", k / 1024 }')
  ratio1=$(awk -v a="${j2% *}" -v b="${j1% *}" 'BEGIN { printf "%.2f", a / b }')
  ratio2=$(awk -v a="${j2% *}" -v b="${l2% *}" 'BEGIN { printf "%.2f", a / b }')
  line() { printf '%-34s %10.2f %14.1f\n' "$1" "${2% *}" "$(awk -v k="${2#* }" 'BEGIN { print k / 1024 }')"; }
  printf '\n%-34s %10s %14s\n' "Two files at once ($(nproc) cores)" "wall (s)" "peak RSS (MB)"
  line "wavorin-cli --jobs 1" "$j1"
  line "wavorin-cli --jobs 2" "$j2"
  line "lame per file, xargs -P2" "$l2"
  verdict() { awk -v v="$2" -v l="$3" -v n="$1" 'BEGIN { printf "%-40s %8.2f (target <= %s) %s\n", n, v, l, v <= l ? "met" : "MISSED" }'; }
  verdict "--jobs 2 / --jobs 1 wall time" "$ratio1" 0.6
  verdict "--jobs 2 / lame xargs -P2 wall time" "$ratio2" 0.8
  verdict "--jobs 2 peak RSS (MB)" "$mb" 80
  echo "--jobs 2 outputs byte for byte as --jobs 1: $same"
  echo
}
jobs_vs_peers

mkdir -p "$work/out.lame" "$work/out.ffmpeg" "$work/out.sox"
echo "Converting (defaults: MP3 CBR 128 kbit/s, quality 9, no bit reservoir)..."
w=$(run wavorin "$cli" -q --jobs 1 --output "$work/out.wavorin" "$work/in")
l=$(per_file lame 'lame --quiet --mp3input -b 128 -q 9 --nores "$1" "$2"')

# Reading every output back against not doing so, one file at a time; the
# faster of three runs each, so that a busy moment does not decide.
best_of_three() {
  local name=$1 best="" out; shift
  for n in 1 2 3; do
    rm -rf "$work/out.$name"
    out=$(run "$name" "$@" --output "$work/out.$name" "$work/in")
    if [[ -z $best ]] || awk -v a="${out% *}" -v b="${best% *}" 'BEGIN { exit !(a < b) }'; then best=$out; fi
  done
  echo "$best"
}
echo "Converting with and without reading each output back..."
wv=$(best_of_three verify "$cli" -q --jobs 1 --verify)
wn=$(best_of_three noverify "$cli" -q --jobs 1 --no-verify)
wv2=$(best_of_three verify2 "$cli" -q --jobs 2 --verify)
wn2=$(best_of_three noverify2 "$cli" -q --jobs 2 --no-verify)
f=$(per_file ffmpeg 'ffmpeg -nostdin -v error -i "$1" -c:a libmp3lame -b:a 128k -compression_level 9 "$2"')
echo "Converting to 22050 Hz mono..."
wm=$(run wavorin_mono "$cli" -q --jobs 1 --frequency 22050 --channels mono --output "$work/out.wavorin_mono" "$work/in")
s=$(per_file sox 'sox "$1" -C 128 -c 1 "$2" rate 22050')

echo "Generating 20 FLACs (16-bit stereo 44.1 kHz, 30 s) and converting them to MP3..."
mkdir -p "$work/flac" "$work/out.ffmpeg_flac"
for i in $(seq -w 1 20); do
  sox -q -n -r 44100 -c 2 -b 16 "$work/flac/track$i.flac" synth 30 pinknoise sine $((200 + 10#$i * 20)) vol 0.5
done
wf=$(run wavorin_flac "$cli" -q --jobs 1 --output "$work/out.wavorin_flac" "$work/flac")
# ffmpeg with the same output settings, one process per file.
ff_total=0 ff_peak=0
for src in "$work"/flac/*.flac; do
  out=$(run ffmpeg_flac ffmpeg -nostdin -v error -i "$src" -c:a libmp3lame -b:a 128k -compression_level 9 \
    "$work/out.ffmpeg_flac/$(basename "${src%.flac}").mp3")
  ff_total=$(awk -v a="$ff_total" -v b="${out% *}" 'BEGIN { print a + b }')
  (( ${out#* } > ff_peak )) && ff_peak=${out#* }
done
ff="$ff_total $ff_peak"

printf '\n%-38s %10s %10s %14s\n' "" "wall (s)" "ratio" "peak RSS (MB)"
row() { printf '%-38s %10.2f %10s %14.1f\n' "$1" "${2% *}" "$3" "$(awk -v k="${2#* }" 'BEGIN { print k / 1024 }')"; }
ratio() { awk -v a="${1% *}" -v b="${2% *}" 'BEGIN { printf "%.2f", a / b }'; }
row "wavorin-cli (defaults)" "$w" "1.00"
row "lame --mp3input (per file)" "$l" "$(ratio "$w" "$l")x"
row "ffmpeg libmp3lame (per file)" "$f" "$(ratio "$w" "$f")x"
row "wavorin-cli 22050 Hz mono" "$wm" "1.00"
row "sox (per file)" "$s" "$(ratio "$wm" "$s")x"
row "wavorin-cli FLAC -> MP3 (--jobs 1)" "$wf" "1.00"
row "ffmpeg FLAC -> libmp3lame (per file)" "$ff" "$(ratio "$wf" "$ff")x"
row "wavorin-cli --verify (best of 3)" "$wv" "1.00"
row "wavorin-cli --no-verify (best of 3)" "$wn" "$(ratio "$wv" "$wn")x"
verdict() { awk -v v="$2" -v l="$3" -v n="$1" 'BEGIN { printf "%-40s %8.2f (target <= %s) %s\n", n, v, l, v <= l ? "met" : "MISSED" }'; }
row "wavorin-cli --jobs 2 --verify" "$wv2" "1.00"
row "wavorin-cli --jobs 2 --no-verify" "$wn2" "$(ratio "$wv2" "$wn2")x"
verdict "--verify / --no-verify wall time" "$(ratio "$wv" "$wn")" 1.10
verdict "--jobs 2: --verify / --no-verify wall time" "$(ratio "$wv2" "$wn2")" 1.10
verdict "--verify / lame per file wall time" "$(ratio "$wv" "$l")" 0.80
verdict "--verify - --no-verify peak RSS (MB)" \
  "$(awk -v a="${wv#* }" -v b="${wn#* }" 'BEGIN { d = (a - b) / 1024; printf "%.1f", d < 0 ? -d : d }')" 5
echo
echo "ratio = wavorin-cli wall time / peer wall time (at most 1.00: wavorin-cli is no slower;"
echo "        FLAC -> MP3 aims at 0.90 or less)"
