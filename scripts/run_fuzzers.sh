#!/bin/sh
# Runs every fuzz target of a build for a bounded time from its seed corpus;
# fails on the first finding. Usage: run_fuzzers.sh BUILD_DIR SECONDS
set -e
build=$1
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build"/fuzz/make_fuzz_seeds "$work/seeds"
if [ -x "$build"/fuzz/make_coded_file_seeds ]; then "$build"/fuzz/make_coded_file_seeds "$work/seeds"; fi
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$work/$name"
  for seeds in "$root/fuzz/corpus/$name" "$work/seeds/$name"; do
    if [ -d "$seeds" ]; then cp "$seeds"/* "$work/$name"/ 2>/dev/null || true; fi
  done
  echo "== $name: ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" \
      -rss_limit_mb=4096 "$work/$name" > "$work/$name.log" 2>&1; then
    tail -60 "$work/$name.log"
    echo "== $name: FINDING" >&2
    exit 1
  fi
  grep -E 'stat::number_of_executed_units|stat::new_units_added' "$work/$name.log" || true
done
