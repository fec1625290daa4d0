#!/usr/bin/env bash
# Runs contrib/slurm/wavorin-array.sbatch as a job array on a one-node Slurm
# that it starts itself (munged, slurmctld and slurmd, all in a temp folder on
# free ports) and checks that the array writes, byte for byte, what one
# wavorin-cli run writes. Opt-in (make test-cluster): it needs root for
# slurmd, and the Debian packages slurm-wlm and munge.
#
#   tests/cluster/slurm_array.sh build/src/cli/wavorin-cli
#
# Exit status 0 on PASS, 1 on FAIL. WAVORIN_KEEP_TMP=1 keeps the temp folder.
set -Eeuo pipefail

started=$SECONDS
say() { echo "slurm_array: $*"; }
fail() {
  say "FAIL: $*" >&2
  exit 1
}

[ $# -eq 1 ] || { echo "usage: $0 path/to/wavorin-cli" >&2; exit 2; }
[ -x "$1" ] || fail "'$1' is not a program; build it first (make build)"
cli=$(realpath "$1")
script=$(realpath "$(dirname "$0")/../../contrib/slurm/wavorin-array.sbatch")
[ -r "$script" ] || fail "no $script"

missing=()
for tool in munged munge unmunge slurmctld slurmd sbatch sinfo squeue scancel; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ ${#missing[@]} -eq 0 ] ||
  fail "missing ${missing[*]}; install them with: apt-get install slurm-wlm munge (or: scripts/setup --cluster)"
for tool in sox lame ffprobe jq cmp python3 timeout; do
  command -v "$tool" >/dev/null || fail "missing $tool; run scripts/setup"
done
[ "$(id -u)" -eq 0 ] || fail "slurmd launches jobs only as root; run this as root (sudo)"

tmp=$(mktemp -d /tmp/wavorin-slurm.XXXXXX)
# munged wants every folder above its socket open to all.
chmod 755 "$tmp"
conf=$tmp/slurm.conf
munged_pid='' slurmctld_pid='' slurmd_pid='' sbatch_pid=''
passed=''

stop() { # pid: TERM, then KILL if it has not gone within 10 s
  [ -n "$1" ] && kill -0 "$1" 2>/dev/null || return 0
  kill "$1" 2>/dev/null
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$1" 2>/dev/null || true
}

cleanup() {
  set +e
  trap - ERR
  if [ -n "$sbatch_pid" ]; then
    stop "$sbatch_pid"
    wait "$sbatch_pid" 2>/dev/null
  fi
  if [ -n "$slurmctld_pid" ] && kill -0 "$slurmctld_pid" 2>/dev/null; then
    timeout 10 scancel --quiet --user="$(id -un)"
    local until=$((SECONDS + 10))
    while [ $SECONDS -lt $until ] && [ -n "$(timeout 5 squeue -h -o %i 2>/dev/null)" ]; do
      sleep 0.2
    done
  fi
  if [ -z "$passed" ]; then
    for log in slurmctld.log slurmd.log munged.out; do
      [ -s "$tmp/log/$log" ] && { echo "--- $log (end)"; tail -n 8 "$tmp/log/$log"; } >&2
    done
    [ -n "${WAVORIN_KEEP_TMP:-}" ] || say "WAVORIN_KEEP_TMP=1 keeps every log and output" >&2
  fi
  stop "$slurmd_pid"
  stop "$slurmctld_pid"
  stop "$munged_pid"
  # Job steps and programs outlive slurmd when a job was cut off; they all
  # carry this run's SLURM_CONF.
  unset SLURM_CONF
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$pid" != $$ ] && { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "SLURM_CONF=$conf" && kill -9 "$pid" 2>/dev/null
  done
  if [ -n "${WAVORIN_KEEP_TMP:-}" ]; then
    say "kept $tmp"
  else
    rm -rf "$tmp"
  fi
}
trap cleanup EXIT
trap 'fail interrupted' INT TERM HUP
trap 'say "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

mkdir -p "$tmp"/{munge,state,spool,run,log,home/.config}
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config

# --- munge ---------------------------------------------------------------
socket=$tmp/munge/socket
head -c 1024 /dev/urandom >"$tmp/munge/key"
chmod 600 "$tmp/munge/key"
# The daemons run in sessions of their own, so that a Ctrl-C leaves them to
# the cleanup, which needs them to cancel the jobs.
# --force: as root, munged may otherwise refuse folders it judges insecure.
setsid munged --foreground --force --socket="$socket" --key-file="$tmp/munge/key" \
  --pid-file="$tmp/munge/pid" --log-file="$tmp/log/munged.log" --seed-file="$tmp/munge/seed" \
  >"$tmp/log/munged.out" 2>&1 &
munged_pid=$!
for _ in $(seq 100); do
  munge -S "$socket" -n 2>/dev/null | unmunge -S "$socket" >/dev/null 2>&1 && break
  kill -0 "$munged_pid" 2>/dev/null || fail "munged stopped"
  sleep 0.1
done
munge -S "$socket" -n | unmunge -S "$socket" >/dev/null || fail "munged does not answer on $socket"

# --- Slurm ---------------------------------------------------------------
node=$(hostname -s)
# More CPUs than the machine has would leave the node drained.
cpus=$(($(nproc) < 2 ? $(nproc) : 2))
read -r ctld_port slurmd_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
cat >"$conf" <<EOF
ClusterName=wavorintest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
MpiDefault=none
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/run/slurmctld.pid
SlurmdPidFile=$tmp/run/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=wavorin Nodes=$node Default=YES MaxTime=10 State=UP
EOF
export SLURM_CONF=$conf
setsid slurmctld -D -f "$conf" >"$tmp/log/slurmctld.out" 2>&1 &
slurmctld_pid=$!
setsid slurmd -D -f "$conf" -N "$node" >"$tmp/log/slurmd.out" 2>&1 &
slurmd_pid=$!
state=
for _ in $(seq 150); do
  state=$(timeout 5 sinfo -h -N -n "$node" -o %t 2>/dev/null || true)
  [ "$state" = idle ] && break
  kill -0 "$slurmctld_pid" 2>/dev/null || fail "slurmctld stopped"
  kill -0 "$slurmd_pid" 2>/dev/null || fail "slurmd stopped"
  sleep 0.2
done
[ "$state" = idle ] || fail "node $node is '${state}', not idle, after 30 s"
say "Slurm is up ($node, ports $ctld_port/$slurmd_port) after $((SECONDS - started)) s"

# --- library ---------------------------------------------------------------
# Three nested folders with blanks in their names; MP3, FLAC and WAV sources;
# two sources in one folder that want one output name; a FLAC that fails as
# it converts and an MP3 that cannot be read at all.
lib="$tmp/music library"
tone() { # path hz: a 1 s tone
  mkdir -p "$(dirname "$1")"
  case $1 in
    *.mp3) sox -V1 -n -r 44100 -c 2 -t wav - synth 1 sine "$2" | lame --quiet - "$1" ;;
    *) sox -V1 -n -r 44100 -c 2 "$1" synth 1 sine "$2" ;;
  esac
}
sources=(
  "Jazz/01 Intro.mp3" "Jazz/02 Theme.flac" "Jazz/03 Coda.wav"
  "Jazz/Live (2001)/01 Opening.flac" "Jazz/Live (2001)/02 Solo.mp3" "Jazz/Live (2001)/03 Blues.wav"
  "Jazz/Live (2001)/04 Reprise.flac"
  "Jazz/Live (2001)/Encore/01 Walk.wav" "Jazz/Live (2001)/Encore/02 Run.mp3"
  "Jazz/Live (2001)/Encore/03 Home.flac"
  "Rock/dup.mp3" "Rock/dup.flac"
)
hz=300
for s in "${sources[@]}"; do
  tone "$lib/$s" "$hz"
  hz=$((hz + 70))
done
broken="$lib/Jazz/Live (2001)/05 Broken.flac"
tone "$broken" 200
size=$(stat -c %s "$broken")
{ head -c $((size / 3)) "$broken"; head -c $((size - size / 3)) /dev/zero | tr '\0' x; } >"$tmp/broken.flac"
mv "$tmp/broken.flac" "$broken"
head -c 20000 /dev/zero | tr '\0' n >"$lib/Rock/noise.mp3"

# One run names the second of the two dup sources "dup (2).mp3".
expected=$(for s in "${sources[@]}"; do
  [ "$s" = Rock/dup.flac ] && echo "Rock/dup (2).mp3" || echo "${s%.*}.mp3"
done | LC_ALL=C sort)

listing() { # the files and folders below $1 (hidden ones too), the reports left out
  (cd "$1" && find . -mindepth 1 -path ./.wavorin-reports -prune -o -print | sed 's|^\./||' | LC_ALL=C sort)
}
files() { (cd "$1" && find . -path ./.wavorin-reports -prune -o -type f -print | sed 's|^\./||' | LC_ALL=C sort); }

totals() { # report...: converted, skipped, failed and unreadable summed over the reports
  cat "$@" | jq -s -r '[.[] | select(.event == "batch_finished")]
    | "\(map(.converted) | add // 0) \(map(.skipped) | add // 0) \(map(.failed) | add // 0) \(map(.not_readable) | add // 0)"'
}

# --- one run ---------------------------------------------------------------
single=$tmp/out-single
status=0
timeout 120 "$cli" -r --mirror --keep-going --format mp3 --json --output "$single" "$lib" \
  >"$tmp/log/single.jsonl" 2>"$tmp/log/single.log" || status=$?
[ "$status" -eq 1 ] || fail "the single run exited with $status, not 1 (a file failed)"
[ "$(files "$single")" = "$expected" ] ||
  fail "the single run wrote $(files "$single" | tr '\n' '|'), not the ${#sources[@]} files expected"
single_totals=$(totals "$tmp/log/single.jsonl")
[ "$single_totals" = "${#sources[@]} 0 1 1" ] ||
  fail "the single run reports '$single_totals' (converted skipped failed unreadable)"

# --- arrays ------------------------------------------------------------------
array=$tmp/out-array

submit() { # name status sbatch-option...: runs the script as an array into $array; sets $job
  local name=$1 want=$2 status=0
  shift 2
  # In the background, so that a signal to this test is handled at once
  # rather than when sbatch returns.
  WAVORIN_CLI=$cli timeout 90 sbatch --wait --parsable --time=5 --cpus-per-task=1 \
    --output="$tmp/log/$name-%a.out" "$@" "$script" "$lib" "$array" --format mp3 >"$tmp/log/$name.job" &
  sbatch_pid=$!
  wait "$sbatch_pid" || status=$?
  sbatch_pid=
  [ "$status" -ne 124 ] || fail "the $name array did not end within 90 s"
  [ "$status" -eq "$want" ] ||
    fail "the $name array ended with status $status, not $want ($(tail -q -n 3 "$tmp"/log/"$name"-*.out 2>/dev/null))"
  job=$(cut -d';' -f1 "$tmp/log/$name.job")
}

same_as_single() { # what: the array's output folder holds what the single run wrote
  local diff f codec duration
  diff=$(diff <(listing "$single") <(listing "$array")) || fail "$1: the files differ from the single run's:"$'\n'"$diff"
  while IFS= read -r f; do
    cmp -s "$single/$f" "$array/$f" || fail "$1: '$f' differs from the single run's"
    codec=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$array/$f") ||
      fail "$1: ffprobe cannot read '$f'"
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$array/$f")
    [ "$codec" = mp3 ] || fail "$1: '$f' holds '$codec', not MP3"
    awk -v d="$duration" 'BEGIN { exit !(d > 0.9 && d < 1.2) }' || fail "$1: '$f' lasts ${duration} s, not 1 s"
  done < <(files "$array")
}

reports() { # job shard...: the job wrote one report for each of these shards of 4, and nothing else
  local id=$1 want got
  shift
  want=$(for k in "$@"; do echo "shard-$k-of-4.jsonl"; done | LC_ALL=C sort)
  got=$(ls "$array/.wavorin-reports/$id" 2>/dev/null | LC_ALL=C sort || true)
  [ "$got" = "$want" ] || fail "job $id wrote the reports: $(echo "$got" | tr '\n' ' ')"
}

# Four shards counted from 1 into an empty folder: the shards with the broken
# files end with status 1, and so does the array.
submit first 1 --array=1-4
say "array job $job (--array=1-4) done after $((SECONDS - started)) s"
same_as_single "--array=1-4"
reports "$job" 1 2 3 4
first=$array/.wavorin-reports/$job
got=$(totals "$first"/*.jsonl)
[ "$got" = "$single_totals" ] || fail "the reports of job $job total '$got', the single run's '$single_totals'"

# Counted from 0 and two at a time, after some outputs went missing: the
# missing ones are written back and the others skipped.
gone=("Jazz/01 Intro.mp3" "Jazz/Live (2001)/03 Blues.mp3" "Jazz/Live (2001)/Encore/02 Run.mp3" "Rock/dup (2).mp3")
for f in "${gone[@]}"; do rm "$array/$f"; done
submit again 1 --array=0-3%2
say "array job $job (--array=0-3%2) done after $((SECONDS - started)) s"
same_as_single "--array=0-3%2"
reports "$job" 1 2 3 4
got=$(totals "$array/.wavorin-reports/$job"/*.jsonl)
[ "$got" = "${#gone[@]} $((${#sources[@]} - ${#gone[@]})) 1 1" ] || fail "the re-run's reports total '$got'"

# Shards 2 and 4 alone by their numbers, after their outputs went: they do
# again just what they did in the first array.
want=$(totals "$first/shard-2-of-4.jsonl" "$first/shard-4-of-4.jsonl")
read -r converted _ failed unreadable <<<"$want"
[ "$converted" -gt 0 ] || fail "shards 2 and 4 of the first array converted nothing; the library no longer spreads"
jq -r 'select(.event == "file_finished" and .status == "converted") | .output' \
  "$first/shard-2-of-4.jsonl" "$first/shard-4-of-4.jsonl" | while IFS= read -r f; do rm "$f"; done
[ "$(files "$array" | wc -l)" -eq $((${#sources[@]} - converted)) ] || fail "the outputs of shards 2 and 4 were not all removed"
SHARDS=4 submit some $((failed + unreadable > 0 ? 1 : 0)) --array=2,4
say "array job $job (SHARDS=4 --array=2,4) done after $((SECONDS - started)) s"
same_as_single "SHARDS=4 --array=2,4"
reports "$job" 2 4
got=$(totals "$array/.wavorin-reports/$job"/*.jsonl)
[ "$got" = "$want" ] || fail "shards 2 and 4 alone total '$got', in the first array '$want'"

passed=1
say "PASS (${#sources[@]} files and 2 broken ones, three arrays, $((SECONDS - started)) s)"
