#!/usr/bin/env bash
#SBATCH --job-name=wavorin
#SBATCH --requeue
#SBATCH --open-mode=append
#
# Converts a music library with wavorin-cli as a Slurm job array: each array
# task converts one shard of the library, and the tasks together write what a
# single run of wavorin-cli would write, with the same output names.
#
#   sbatch --array=1-8 contrib/slurm/wavorin-array.sbatch /library /output [OPTION...]
#   sbatch --array=1-8 --cpus-per-task=4 contrib/slurm/wavorin-array.sbatch /library /output --format flac
#
# The shard count is the array's task count and a task's shard its place in
# the array, so --array=1-8, --array=0-7 and --array=1-8%2 all work. Arrays
# with gaps (--array=1,5,7) are refused unless SHARDS is set.
#
# Arguments, or the environment variables beside them (sbatch passes on the
# submitting shell's environment):
#   LIBRARY    WAVORIN_LIBRARY  folder to convert, with its subfolders
#   OUTPUT     WAVORIN_OUTPUT   output folder; the library's folders are kept below it
#   OPTION...  WAVORIN_OPTIONS  further wavorin-cli options (the variable is split at
#                               blanks), e.g. --format flac or -q; they come after the
#                               stored settings ($XDG_CONFIG_HOME/Wavorin/Config.ini)
#              WAVORIN_CLI      the program (default: wavorin-cli on PATH). Give an
#                               absolute path: sbatch runs a copy of this script.
#              SHARDS           shard count; the task ID is then the shard number itself
#                               (1 to SHARDS), to re-run some shards of an earlier array:
#                               SHARDS=8 sbatch --array=3,7 wavorin-array.sbatch ...
#              WAVORIN_REPORTS  folder for the JSON Lines reports (default:
#                               OUTPUT/.wavorin-reports)
#
# Every task runs
#   wavorin-cli -r --mirror --skip-existing --keep-going --json --shard K/N [--jobs C] \
#               [OPTION...] --output OUTPUT -- LIBRARY
# --skip-existing lets a requeued or re-submitted task go on where it stopped:
# complete outputs are skipped and an output left incomplete is replaced.
# --keep-going, because a shard that stopped at a damaged file would stop
# there again on every re-run and never convert the files after it.
# --jobs is the task's CPU count (--cpus-per-task) when given.
#
# The JSON Lines events of each task go to
#   REPORTS/<array job ID>/shard-K-of-N.jsonl   (.restart-R.jsonl after a requeue)
# so that `cat REPORTS/<job>/*.jsonl | jq -s 'map(select(.event == "batch_finished"))'`
# sums up the array; a shard with no files writes an empty report. The human
# log goes to the task's Slurm output (slurm-<job>_<task>.out by default).
#
# The task exits with wavorin-cli's status: 0 all converted or skipped, 1 a file
# failed or was unreadable (named in the log and the report), 2 usage error,
# 130 interrupted (scancel, time limit).

set -euo pipefail

die() {
  echo "wavorin-array: $2" >&2
  exit "$1"
}

library=${1:-${WAVORIN_LIBRARY:-}}
output=${2:-${WAVORIN_OUTPUT:-}}
[ -n "$library" ] && [ -n "$output" ] ||
  die 2 "usage: sbatch --array=1-N wavorin-array.sbatch LIBRARY OUTPUT [OPTION...]"
shift $(($# < 2 ? $# : 2))
[ -d "$library" ] || die 2 "the library '$library' is not a folder"

options=()
[ -n "${WAVORIN_OPTIONS:-}" ] && read -r -a options <<<"$WAVORIN_OPTIONS"
options+=("$@")

cli=${WAVORIN_CLI:-wavorin-cli}
command -v "$cli" >/dev/null 2>&1 || die 127 "cannot run '$cli'; set WAVORIN_CLI to the program's absolute path"

is_number() { [[ $1 =~ ^[0-9]+$ ]]; }

shard=()
job=${SLURM_ARRAY_JOB_ID:-${SLURM_JOB_ID:-local}}
if [ -n "${SHARDS:-}" ]; then
  id=${SLURM_ARRAY_TASK_ID:-}
  is_number "$SHARDS" && [ "$SHARDS" -ge 1 ] || die 2 "SHARDS='$SHARDS' is not a count"
  is_number "$id" && [ "$id" -ge 1 ] && [ "$id" -le "$SHARDS" ] ||
    die 2 "with SHARDS=$SHARDS the array's task IDs are shard numbers from 1 to $SHARDS (this is '${id}')"
  shard=("$id" "$SHARDS")
elif [ -n "${SLURM_ARRAY_TASK_ID:-}" ]; then
  id=$SLURM_ARRAY_TASK_ID min=${SLURM_ARRAY_TASK_MIN:-} max=${SLURM_ARRAY_TASK_MAX:-}
  step=${SLURM_ARRAY_TASK_STEP:-1}
  for n in "$id" "$min" "$max" "$step"; do
    is_number "$n" || die 2 "Slurm gave no usable array range (task '$id', from '$min' to '$max' by '$step')"
  done
  [ "$step" -ge 1 ] || step=1
  count=${SLURM_ARRAY_TASK_COUNT:-$(((max - min) / step + 1))}
  # A task ID that a range would not hold means the array has gaps, and
  # numbering the tasks would then leave shards out.
  if [ $(((max - min) / step + 1)) -ne "$count" ] || [ $(((id - min) % step)) -ne 0 ]; then
    die 2 "--array must be a range such as 1-8 or 0-7 (or set SHARDS and use shard numbers as task IDs)"
  fi
  shard=($(((id - min) / step + 1)) "$count")
fi

args=(-r --mirror --skip-existing --keep-going --json)
if [ ${#shard[@]} -eq 2 ]; then
  args+=(--shard "${shard[0]}/${shard[1]}")
  name="shard-${shard[0]}-of-${shard[1]}"
else
  echo "wavorin-array: not an array task; converting the whole library in this one" >&2
  name="whole"
fi
if is_number "${SLURM_CPUS_PER_TASK:-}" && [ "$SLURM_CPUS_PER_TASK" -ge 1 ]; then
  args+=(--jobs $((SLURM_CPUS_PER_TASK > 64 ? 64 : SLURM_CPUS_PER_TASK)))
fi
args+=("${options[@]}" --output "$output" -- "$library")

# Each attempt of a requeued task keeps its own report, so the files it
# converted before it was stopped are still counted.
restart=${SLURM_RESTART_COUNT:-0}
[ "$restart" = 0 ] || name="$name.restart-$restart"
reports=${WAVORIN_REPORTS:-$output/.wavorin-reports}/$job
mkdir -p "$reports" || die 1 "cannot make the report folder '$reports'"
report="$reports/$name.jsonl"

echo "wavorin-array: $name of '$library' into '$output'; events in '$report'" >&2
exec "$cli" "${args[@]}" >"$report"
