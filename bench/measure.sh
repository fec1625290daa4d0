# Sourced by the benchmark scripts after they set $build: the program under
# test ($cli), a scratch folder ($work, removed at exit) with an empty "in"
# folder, and a home of its own so that no stored settings apply.
cli=$(realpath "$build/src/cli/wavorin-cli")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME/Music" "$work/in"

# run NAME COMMAND...: wall seconds and peak resident kB of the command (and its children)
run() {
  local name=$1; shift
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/mem.$name" "$@" >/dev/null 2>"$work/err.$name" || { cat "$work/err.$name"; exit 1; }
  end=$(date +%s.%N)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') $(cat "$work/mem.$name")"
}
