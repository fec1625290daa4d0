#!/usr/bin/env bash
# Seed corpora of the fuzz targets, made from the test fixtures: whole small
# files, the same cut short, and copies with bytes changed at fixed places.
# Usage: make-corpus.sh FIXTURE_DIR OUT_DIR
set -euo pipefail
fix=${1:?usage: make-corpus.sh FIXTURE_DIR OUT_DIR}
out=${2:?usage: make-corpus.sh FIXTURE_DIR OUT_DIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"/{file_entry,decode,existing_output,raw_tags,ini,profiles}

# seed TARGET NAME SELECTOR FILE: the file behind one selector byte (0 MP3, 1 WMA,
# 2 FLAC, 3 OGG, 4 OPUS, 5 M4A, 6 WAV, 7 AIFF)
seed() {
  { printf "\\$(printf %03o "$3")"; cat "$4"; } > "$out/$1/$2"
}
# mutate FILE: a few bytes changed at fixed places, as a damaged download would be
mutate() {
  local size; size=$(stat -c %s "$1")
  for at in 10 40 300 $((size / 2)); do
    (( at < size )) && printf '\xff\x00\x5a' | dd of="$1" bs=1 seek="$at" conv=notrunc status=none
  done
  return 0
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for target in file_entry decode existing_output; do
  for f in mono22k_0.9s.mp3 tiny44k_1s.mp3 lame_id3v1.mp3 lame_id3v23.mp3 ffmpeg_id3v24.mp3 tagged.mp3 \
           plain32k.wma tagged_zero.wma mono22k_2s.wma six_channels.wma \
           tagged.flac tagged.ogg tagged.opus tagged.m4a tagged.wav tagged.aiff; do
    case $f in
      *.mp3) sel=0 ;; *.wma) sel=1 ;; *.flac) sel=2 ;; *.ogg) sel=3 ;;
      *.opus) sel=4 ;; *.m4a) sel=5 ;; *.wav) sel=6 ;; *.aiff) sel=7 ;;
    esac
    seed "$target" "$f" "$sel" "$fix/$f"
    head -c 2000 "$fix/$f" > "$tmp/cut"
    seed "$target" "cut-$f" "$sel" "$tmp/cut"
    cp "$fix/$f" "$tmp/mut"
    mutate "$tmp/mut"
    seed "$target" "mutated-$f" "$sel" "$tmp/mut"
  done
done

printf '' > "$out/ini/empty"
printf '[OUTPUT]\nOutputFormat=3\nSameAsSrc=0\nFilter=6\nDesDir=/home/u/Music/\nLastDir=/home/u/\n[MP3]\nLameBits=11\nLameChannel=0\nFreq=0\n[WMA]\nProfile=47\n' > "$out/ini/full"
printf '; other program\r\n[extra]\r\nkey = value\r\n[output]\r\noutputformat = -99999999999\r\n[MP3]\r\nLameBits=+0x1F\r\n' > "$out/ini/odd"
printf '[OUTPUT\nDesDir\n=\n[]\n[WMA]]\nProfile==12' > "$out/ini/broken"

for f in text_chunks.aiff sox_comment.aiff tagged.aiff tagged.flac tagged.ogg tagged.opus tagged.mp3 tagged_zero.wma; do
  cp "$fix/$f" "$out/raw_tags/$f"
  head -c 100 "$fix/$f" > "$out/raw_tags/cut-$f"
done

cp "$here/../resources/Wavorin.prx" "$out/profiles/program"
head -c 700 "$here/../resources/Wavorin.prx" > "$out/profiles/cut"
printf '# comment\n\n12 8000 1 24000 A;\n55 48000 2 320000 B;\n12 8000 1 24000 twice\n' > "$out/profiles/twice"
printf '99 44100 2 128000 X\n47 0 2 1 Y\n47 44100 3 1 Z\n47 44100 2 99999999999999999999 W\n' > "$out/profiles/bad"
echo "seed corpora in $out"
