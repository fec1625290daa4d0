#!/usr/bin/env bash
# The recipes of docs/scale-out.md, run as a user runs them.
# GNU parallel: four
# shards at once into one output folder write what one run writes (same
# paths, same bytes, no numbered copies, nothing left over). Then again with
# one shard killed (SIGKILL) in the middle of a long file and the failed
# shard re-run by parallel's --resume-failed: still the same. The shards'
# JSON Lines reports, put together, total what the single run converted.
# Kubernetes: the Indexed Job's own script, run once for each completion index
# as its pods would (all at once), with a damaged file in the library: every
# pod completes, the reports name the file once, and the outputs are the
# single run's.
# Usage: scale_out_recipes.sh WAVORIN_CLI FIXTURE_DIR
set -euo pipefail
cli=${1:?} fixtures=${2:?}
for tool in parallel jq ffprobe; do
  command -v "$tool" >/dev/null || { echo "scale_out_recipes: $tool is not installed (scripts/setup installs it)"; exit 1; }
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config
mkdir -p "$XDG_CONFIG_HOME" "$root/lib"
fail() { echo "scale_out_recipes: $*" >&2; exit 1; }

put() { mkdir -p "$(dirname "$root/lib/$2")"; cp "$fixtures/$1" "$root/lib/$2"; }
n=0
for folder in "" "Artist A/" "Artist A/Album 1/" "Artist B/Live/"; do
  for f in tiny44k_1s.mp3 mono22k_0.9s.mp3 plain32k.wma tagged.flac stereo44k_3s.wav; do
    n=$((n + 1)); put "$f" "${folder}track$n.${f##*.}"
  done
done
# Two sources that want one output name: one run numbers the second.
put tiny44k_1s.mp3 "Artist A/twice.mp3"
put tagged.flac "Artist A/twice.flac"
# A file long enough to be killed in the middle of.
put stereo44k_120s.mp3 "Long/epic.mp3"
sources=$(find "$root/lib" -type f | wc -l)

"$cli" -q -r --mirror --jobs 2 --output "$root/single" "$root/lib" || fail "the single run failed"
[ "$(find "$root/single" -type f | wc -l)" -eq "$sources" ] || fail "the single run wrote $(find "$root/single" -type f | wc -l) of $sources"
[ -f "$root/single/Artist A/twice (2).mp3" ] || fail "the single run did not number the second output"

# The recipe: one parallel job a shard; re-running resumes (--skip-existing).
shards() { # OUT ARGS...
  local out=$1; shift
  parallel "$@" -j4 "'$cli' -r --mirror --skip-existing --jobs 1 --json --shard {}/4 --output '$out' '$root/lib' \
    > '$root/report-{}.jsonl' 2> '$root/log-{}.txt'" ::: 1 2 3 4
}

same_as_single() { # OUT WHAT [SINGLE]
  local single=${3:-$root/single}
  diff <(cd "$single" && find . -type f | sort) <(cd "$1" && find . -type f | sort) \
    || fail "$2: not the single run's files"
  while IFS= read -r -d '' f; do
    cmp -s "$single/$f" "$1/$f" || fail "$2: $f differs from the single run's"
  done < <(cd "$single" && find . -type f -print0)
  [ "$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$1/Long/epic.mp3")" = mp3 ] \
    || fail "$2: the long output does not read as MP3"
}

totals() { # the shards' reports, put together: converted + skipped, failed
  cat "$root"/report-*.jsonl | jq -s -r \
    'map(select(.event == "batch_finished")) | "\(length) \(map(.converted + .skipped) | add) \(map(.failed) | add)"'
}

# 1. Four shards at once.
shards "$root/shared" || fail "a shard failed: $(cat "$root"/log-*.txt)"
same_as_single "$root/shared" "four shards"
read -r reports done failed < <(totals)
[ "$reports $done $failed" = "4 $sources 0" ] || fail "the reports total $reports reports, $done done, $failed failed"
converted=$(cat "$root"/report-*.jsonl | jq -s 'map(select(.event == "batch_finished").converted) | add')
[ "$converted" -eq "$sources" ] || fail "the reports total $converted converted, not $sources"

# 2. The shard of the long file is killed while it writes it, then resumed.
rm -f "$root"/report-*.jsonl
for k in 1 2 3 4; do
  if "$cli" --dry-run -r --mirror --shard "$k/4" --output "$root/killed" "$root/lib" | grep -q "Long/epic.mp3 ->"; then long=$k; fi
done
(
  for ((i = 0; i < 600; i++)); do
    if compgen -G "$root/killed/Long/.wavorin.*.part" >/dev/null; then
      pkill -KILL -f -- "--shard $long/4 " && exit 0
    fi
    sleep 0.05
  done
) &
killer=$!
if shards "$root/killed" --joblog "$root/jobs.log"; then fail "the killed shard was not seen failing"; fi
wait "$killer" || fail "the long file's shard was never caught writing it"
[ ! -f "$root/killed/Long/epic.mp3" ] || fail "a killed shard left a finished-looking long output"
compgen -G "$root/killed/Long/.wavorin.*.part" >/dev/null || fail "the kill left no unfinished file (the case to test)"

shards "$root/killed" --joblog "$root/jobs.log" --resume-failed || fail "the resumed shard failed: $(cat "$root"/log-*.txt)"
[ "$(awk 'NR > 1' "$root/jobs.log" | wc -l)" -eq 5 ] || fail "parallel did not run just the failed shard again"
same_as_single "$root/killed" "a shard killed and resumed"
read -r reports done failed < <(cat "$root"/report-"$long".jsonl | jq -s -r \
  'map(select(.event == "batch_finished")) | "\(length) \(map(.converted + .skipped) | add) \(map(.failed) | add)"')
[ "$reports" = 1 ] && [ "$failed" = 0 ] || fail "the resumed shard's report: $reports reports, $failed failed"

# 3. The Kubernetes Indexed Job's script, each index as its pod runs it.
manifest=$(dirname "$0")/../../contrib/kubernetes/wavorin-indexed-job.yaml
eval "$(/usr/bin/python3 - "$manifest" <<'PY'
import shlex, sys, yaml
def holding(node, key):
    """The first mapping below `node` that has `key`."""
    if isinstance(node, dict):
        if key in node:
            return node
        node = list(node.values())
    for child in node if isinstance(node, list) else []:
        found = holding(child, key)
        if found is not None:
            return found
    return None

job = yaml.safe_load(open(sys.argv[1]))
run = holding(job, "completionMode")
assert job["kind"] == "Job" and run["completionMode"] == "Indexed", "not an Indexed Job"
box = holding(job, "containers")["containers"][0]
env = {e["name"]: e["value"] for e in box["env"] if "value" in e}
assert int(env["SHARDS"]) == run["completions"], "SHARDS is not the number of completions"
assert box["command"] == ["/bin/sh", "-c"] and len(box["args"]) == 1
for name, value in (("completions", run["completions"]), ("options", env["OPTIONS"]), ("script", box["args"][0])):
    print("k8s_%s=%s" % (name, shlex.quote(str(value))))
PY
)" || fail "the manifest is not an Indexed Job that runs one shard a pod"
{ head -c 4000 "$fixtures/stereo44k_3s.mp3"; head -c 200000 /dev/zero; } > "$root/lib/Artist B/damaged.mp3"
mkdir -p "$root/bin"
ln -s "$(realpath "$cli")" "$root/bin/wavorin-cli"
# shellcheck disable=SC2086 # the manifest's options are words
if "$cli" -q -r --mirror --keep-going $k8s_options --output "$root/single-k8s" "$root/lib" 2>/dev/null; then
  fail "the single run did not fail on the damaged file"
fi
pids=()
for ((i = 0; i < k8s_completions; i++)); do
  env -i HOME="$HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" PATH="$root/bin:/usr/bin:/bin" JOB_COMPLETION_INDEX=$i \
    SHARDS="$k8s_completions" LIBRARY="$root/lib" OUTPUT="$root/k8s/music" REPORTS="$root/k8s/reports" \
    OPTIONS="$k8s_options" /bin/sh -c "$k8s_script" 2> "$root/k8s-$i.err" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || fail "a pod failed: $(cat "$root"/k8s-*.err)"; done
same_as_single "$root/k8s/music" "the Indexed Job" "$root/single-k8s"
[ "$(find "$root/k8s/reports" -name 'shard-*-of-*.jsonl' | wc -l)" -eq "$k8s_completions" ] || fail "not one report a pod"
read -r converted failed < <(cat "$root"/k8s/reports/*.jsonl | jq -s -r \
  'map(select(.event == "batch_finished")) | "\(map(.converted) | add) \(map(.failed + .not_readable) | add)"')
[ "$converted $failed" = "$sources 1" ] || fail "the Indexed Job's reports total $converted converted, $failed failed"
[ "$(cat "$root"/k8s/reports/*.jsonl | grep -c 'damaged.mp3')" -ge 1 ] || fail "no report names the damaged file"

echo "scale_out_recipes: $sources files in four shards, also with one killed and resumed, and in an Indexed Job: as one run"
