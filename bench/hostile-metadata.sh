#!/usr/bin/env bash
# Time and peak memory of wavorin-cli on files whose tags are hostile: FLAC,
# Ogg Vorbis and Opus files with 100,000 distinct comment fields, and an MP3
# and an Ogg Vorbis file with one 100 MB comment. Each is listed, converted,
# checked again with --skip-existing and converted without verification.
# Run from the repository after `make build`:
#   bench/hostile-metadata.sh [build-dir] [fields] [comment-MB]
set -euo pipefail
build=${1:-build}
fields=${2:-100000}
megabytes=${3:-100}
cli=$(realpath "$build/src/cli/wavorin-cli")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME/Music"

echo "Generating the files..."
ffmpeg -nostdin -v error -f lavfi -i "sine=duration=2" -c:a flac "$work/many.flac"
ffmpeg -nostdin -v error -f lavfi -i "sine=duration=2" -c:a libvorbis "$work/many.ogg"
ffmpeg -nostdin -v error -f lavfi -i "sine=duration=2" -c:a libopus "$work/many.opus"
ffmpeg -nostdin -v error -f lavfi -i "sine=duration=2" -c:a libmp3lame "$work/huge.mp3"
/usr/bin/python3 - "$work" "$fields" "$megabytes" <<'PY'
import sys, mutagen.flac, mutagen.oggvorbis, mutagen.oggopus, mutagen.id3
work, fields, mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for name, kind in (("many.flac", mutagen.flac.FLAC), ("many.ogg", mutagen.oggvorbis.OggVorbis),
                   ("many.opus", mutagen.oggopus.OggOpus)):
    f = kind(f"{work}/{name}")
    # Appended: setting them one by one looks each name up in the whole list.
    f.tags.extend(("FIELD%07d" % i, "value %d" % i) for i in range(fields))
    f["TITLE"] = "Many"
    f.save()
big = "x" * (mb << 20)
t = mutagen.id3.ID3()
t.add(mutagen.id3.TIT2(encoding=3, text="Huge"))
t.add(mutagen.id3.COMM(encoding=3, lang="eng", desc="", text=big))
t.save(f"{work}/huge.mp3")
with open(f"{work}/huge.meta", "w") as meta:
    meta.write(";FFMETADATA1\ntitle=Huge\ncomment=" + big + "\n")
PY
# mutagen takes minutes to page a 100 MB comment; ffmpeg does it at once.
ffmpeg -nostdin -v error -f lavfi -i "sine=duration=2" -i "$work/huge.meta" -map 0 -map_metadata 1 \
  -c:a libvorbis "$work/huge.ogg"
rm "$work/huge.meta"

run() { # name command...: wall seconds and peak RSS in MB
  local name=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/t" "$@" >/dev/null 2>&1 || true
  read -r secs kb < "$work/t"
  printf '  %-30s %8.2f s %8.1f MB\n' "$name" "$secs" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')"
}
for file in many.flac many.ogg many.opus huge.mp3 huge.ogg; do
  size=$(stat -c %s "$work/$file")
  printf '\n%s: %.1f MB; targets: under 5 s, peak under 4x the file + 100 MB (%.0f MB)\n' "$file" \
    "$(awk -v b="$size" 'BEGIN { print b / 1048576 }')" "$(awk -v b="$size" 'BEGIN { print 4 * b / 1048576 + 100 }')"
  rm -rf "$work/out"
  run "--list" "$cli" --list "$work/$file"
  run "convert (verify)" "$cli" -q --output "$work/out" "$work/$file"
  run "again with --skip-existing" "$cli" -q --skip-existing --output "$work/out" "$work/$file"
  rm -rf "$work/out"
  run "convert (--no-verify)" "$cli" -q --no-verify --output "$work/out" "$work/$file"
done
