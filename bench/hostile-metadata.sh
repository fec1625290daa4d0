#!/usr/bin/env bash
# Time and peak memory of wavorin-cli on files whose tags are hostile: a FLAC
# with 100,000 distinct comment fields, listed, converted, checked again with
# --skip-existing. Run from the repository after `make build`:
#   bench/hostile-metadata.sh [build-dir] [fields]
set -euo pipefail
build=${1:-build}
fields=${2:-100000}
cli=$(realpath "$build/src/cli/wavorin-cli")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME/Music"

echo "Generating a 2 s FLAC with $fields comment fields..."
ffmpeg -nostdin -v error -f lavfi -i "sine=duration=2" -c:a flac "$work/many.flac"
/usr/bin/python3 - "$work/many.flac" "$fields" <<'PY'
import sys, mutagen.flac
f = mutagen.flac.FLAC(sys.argv[1])
for i in range(int(sys.argv[2])):
    f['FIELD%07d' % i] = 'value %d' % i
f['TITLE'] = 'Many'
f.save()
PY
size=$(stat -c %s "$work/many.flac")

run() { # name command...: wall seconds and peak RSS in MB
  local name=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/t.$name" "$@" >/dev/null 2>&1
  read -r secs kb < "$work/t.$name"
  printf '%-34s %8.2f s %8.1f MB\n' "$name" "$secs" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')"
}
printf '\nFile: %.1f MB; targets: under 5 s, peak under 4x the file + 100 MB (%.0f MB)\n' \
  "$(awk -v b="$size" 'BEGIN { print b / 1048576 }')" "$(awk -v b="$size" 'BEGIN { print 4 * b / 1048576 + 100 }')"
run "--list" "$cli" --list "$work/many.flac"
run "convert (verify)" "$cli" -q --output "$work/out" "$work/many.flac"
run "again with --skip-existing" "$cli" -q --skip-existing --output "$work/out" "$work/many.flac"
rm -rf "$work/out"
run "convert (--no-verify)" "$cli" -q --no-verify --output "$work/out" "$work/many.flac"
