#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while, from the seed corpora
# and what earlier runs found, and reports executions and coverage.
# Usage: run-fuzzers.sh BUILD_DIR SECONDS_PER_TARGET [TARGET...]
set -uo pipefail
build=$(realpath "${1:?usage: run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]}")
seconds=${2:-60}
shift 2 || true
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(file_entry decode existing_output raw_tags ini profiles)

# Made again when the fixture script changed since.
[ "$build/fixtures/stamp" -nt "$here/../tests/fixtures/make-fixtures.sh" ] || "$here/../tests/fixtures/make-fixtures.sh" "$build/fixtures" >/dev/null
"$here/make-corpus.sh" "$build/fixtures" "$build/seeds" >/dev/null

failed=0
printf '%-12s %12s %8s %8s %s\n' target executions cov ft findings
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t artifacts=$build/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  log=$build/fuzz-$t.log
  dirs=("$corpus" "$build/seeds/$t")
  [ -d "$here/regressions/$t" ] && dirs+=("$here/regressions/$t")
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=65536 -timeout=60 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "${dirs[@]}" >"$log" 2>&1
  status=$?
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  done_line=$(grep -E '#[0-9]+[[:space:]].*cov: ' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' <<<"$done_line" | grep -o '[0-9]*')
  ft=$(grep -o 'ft: [0-9]*' <<<"$done_line" | grep -o '[0-9]*')
  # Slow units are reported but are no faults; crashes, leaks, timeouts and
  # running out of memory are.
  findings=$(find "$artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-12s %12s %8s %8s %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$findings"
  if [ $status -ne 0 ] || [ "$findings" -ne 0 ]; then
    failed=1
    echo "  $t: see $log and $artifacts" >&2
  fi
done
exit $failed
