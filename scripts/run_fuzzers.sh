#!/bin/sh
# Grows and minimises the committed corpus of every fuzz target of a build:
# all targets run at once, each for SECONDS from its corpus and fresh seeds;
# then each corpus is merged down to the inputs that keep its coverage and
# written back to fuzz/corpus/NAME. An input that fails a target is kept there
# as a regression case and the run fails. An input that runs for 30 s counts
# as a hang.
# Usage: run_fuzzers.sh BUILD_DIR SECONDS
set -e
build=$1
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for maker in make_fuzz_seeds make_coded_file_seeds make_audio_seeds; do
  if [ -x "$build/fuzz/$maker" ]; then "$build/fuzz/$maker" "$work/seeds"; fi
done

# Longer inputs reach nothing new: one frame, three encoder calls, a small file.
max_len() {
  case $1 in
    fuzz_decode) echo 1200 ;;
    fuzz_encode) echo 12289 ;;
    *) echo 16384 ;;
  esac
}

names=
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  names="$names $name"
  mkdir -p "$work/$name" "$work/$name.found" "$root/fuzz/corpus/$name"
  for seeds in "$root/fuzz/corpus/$name" "$work/seeds/$name"; do
    if [ -d "$seeds" ]; then cp "$seeds"/* "$work/$name"/ 2>/dev/null || true; fi
  done
  echo "== $name: ${seconds}s"
  ( rc=0
    "$target" -max_total_time="$seconds" -print_final_stats=1 -max_len="$(max_len "$name")" \
      -timeout=30 -rss_limit_mb=4096 -artifact_prefix="$work/$name.found/" "$work/$name" > "$work/$name.log" 2>&1 || rc=$?
    echo $rc > "$work/$name.rc" ) &
done
wait

failed=0
for name in $names; do
  log=$work/$name.log
  if [ "$(cat "$work/$name.rc")" != 0 ]; then
    tail -60 "$log"
    for found in "$work/$name.found"/*; do
      [ -f "$found" ] || continue
      cp "$found" "$root/fuzz/corpus/$name/regression-$(basename "$found")"
      echo "== $name: FINDING kept as fuzz/corpus/$name/regression-$(basename "$found")" >&2
    done
    failed=1
    continue
  fi
  echo "== $name: $(grep DONE "$log" | sed 's/ *lim:.*//')"
  grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec' "$log" || true
  # Regression cases stay whatever the merge thinks of them.
  mkdir -p "$work/$name.min"
  "$build/fuzz/$name" -merge=1 -timeout=30 -max_len="$(max_len "$name")" "$work/$name.min" "$work/$name" \
    > "$work/$name.merge.log" 2>&1 || { tail -20 "$work/$name.merge.log"; failed=1; continue; }
  find "$root/fuzz/corpus/$name" -type f ! -name 'regression-*' -delete
  for kept in "$work/$name.min"/*; do
    case $(basename "$kept") in regression-*) ;; *) cp "$kept" "$root/fuzz/corpus/$name/" ;; esac
  done
  echo "   corpus: $(ls "$root/fuzz/corpus/$name" | wc -l) inputs"
done
exit $failed
