#!/usr/bin/env bash
# Peak memory and wall time of wavorin-cli over libraries of 20,000 and
# 100,000 files (hard links of a small MP3, 50 to a folder): --dry-run -r
# --mirror and --list, whose memory must not grow with the library, and time
# that grows linearly (100,000 files at most 5.5 times 20,000). Then a run
# that skips every file of each library (its outputs all there), and a real
# conversion of 1,000 and 4,000 files, whose memory must stay flat too.
# BIG=1 adds a library of 1,000,000 files (about 2 GB of inodes-only disk
# use; several minutes). Run after `make build`:
#   bench/library-memory.sh [build-dir]
set -euo pipefail
build=${1:-build}
# shellcheck source=bench/measure.sh
. "$(dirname "$0")/measure.sh"

mp3="$work/one.mp3"
sox -q -n -r 44100 -c 2 "$work/one.wav" synth 1 sine 440 vol 0.5
lame --quiet -b 128 "$work/one.wav" "$mp3"

# library N [SOURCE] [NAME]: a folder of N hard links, 50 to a folder, 20
# folders to a parent.
library() {
  local n=$1 src=${2:-$mp3} dir=$work/${3:-lib}$1
  [ -d "$dir" ] && { echo "$dir"; return; }
  /usr/bin/python3 - "$src" "$dir" "$n" <<'PY'
import os, shutil, sys
src, root, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
for i in range(n):
    # A file system takes some tens of thousands of links to one file.
    if i % 50000 == 0:
        src = "%s.%d.%d.mp3" % (sys.argv[1], n, i // 50000)
        if not os.path.exists(src):
            shutil.copy(sys.argv[1], src)
    folder = "%s/A%04d/B%02d" % (root, i // 1000, (i // 50) % 20)
    if i % 50 == 0:
        os.makedirs(folder, exist_ok=True)
    os.link(src, "%s/t%07d.mp3" % (folder, i))
PY
  echo "$dir"
}

# best NAME COMMAND...: the faster of two runs, with its peak memory
best() {
  local a b
  a=$(run "$@"); b=$(run "$@")
  if awk -v x="${a% *}" -v y="${b% *}" 'BEGIN { exit !(x <= y) }'; then echo "$a"; else echo "$b"; fi
}

sizes=(20000 100000)
[ "${BIG:-0}" = 1 ] && sizes+=(1000000)
printf '%-10s %-8s %10s %10s\n' files run seconds peak_MB
declare -A secs
for n in "${sizes[@]}"; do
  lib=$(library "$n")
  for mode in dry-run list; do
    if [ "$mode" = dry-run ]; then
      r=$(best "$mode$n" "$cli" --dry-run -r --mirror --output "$work/out" "$lib")
    else
      r=$(best "$mode$n" "$cli" --list -r "$lib")
    fi
    secs[$mode$n]=${r% *}
    printf '%-10s %-8s %10.2f %10.1f\n' "$n" "$mode" "${r% *}" "$(awk -v k="${r#* }" 'BEGIN { print k / 1024 }')"
  done
done
for mode in dry-run list; do
  echo "$mode: 100,000 files took $(awk -v a="${secs[${mode}20000]}" -v b="${secs[${mode}100000]}" \
    'BEGIN { printf "%.2f", b / a }') times as long as 20,000 (target at most 5.5)"
done

# A conversion over the whole library whose outputs are all there and up to
# date: every file goes through the batch (read twice, named, skipped), so
# the batch's own memory shows without hours of encoding.
"$cli" -q --output "$work/encoded" "$mp3"
for n in "${sizes[@]}"; do
  lib=$(library "$n")
  library "$n" "$work/encoded/one.mp3" out >/dev/null
  r=$(run "skip$n" "$cli" -q -r --mirror --skip-existing --output "$work/out$n" "$lib")
  printf '%-10s %-8s %10.2f %10.1f\n' "$n" skip-all "${r% *}" "$(awk -v k="${r#* }" 'BEGIN { print k / 1024 }')"
done

# Measuring loudness, a few whole folders at a time: 1,000 and 4,000 files.
lib=$(library 20000)
for n in 1000 4000; do
  folders=()
  for ((k = 0; k < n / 1000; k++)); do folders+=("$lib/A$(printf %04d "$k")"); done
  r=$(run "analyze$n" "$cli" --analyze -r "${folders[@]}")
  printf '%-10s %-8s %10.2f %10.1f\n' "$n" analyze "${r% *}" "$(awk -v k="${r#* }" 'BEGIN { print k / 1024 }')"
done

# A real conversion: the first 1,000 and 4,000 files of the 20,000.
lib=$(library 20000)
for n in 1000 4000; do
  folders=()
  for ((k = 0; k < n / 1000; k++)); do folders+=("$lib/A$(printf %04d "$k")"); done
  rm -rf "$work/conv"
  r=$(run "convert$n" "$cli" -q -r --mirror --output "$work/conv" "${folders[@]}")
  printf '%-10s %-8s %10.2f %10.1f\n' "$n" convert "${r% *}" "$(awk -v k="${r#* }" 'BEGIN { print k / 1024 }')"
done
