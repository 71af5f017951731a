#!/usr/bin/env bash
# fuzz/run.sh [-t seconds] [target...]
#
# Builds the fuzz targets with clang (-m32, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz, refreshes the seed corpora in
# fuzz/corpus, then runs every target (or the ones named, e.g. "IdMap") for
# the given time (default 600 s), KIV_FUZZ_JOBS at a time (default 4).
#
#   build/fuzz/corpus/<Target>    inputs the fuzzer found worth keeping
#   build/fuzz/findings/<Target>  inputs that crashed, leaked or hung
#   build/fuzz/logs/<Target>.log  the fuzzer's output
#
# A summary line per target (executions, executions per second, findings)
# ends the run. A finding becomes a reproducer by copying it to
# fuzz/corpus/<Target>/repro-<what> once its fault is fixed: the sanitizer
# build's tests replay every file there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=600
if [ "${1:-}" = "-t" ]; then
  seconds="$2"
  shift 2
fi

dir="$root/build/fuzz"
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DKIV_FUZZ=ON -DKIV_SANITIZE=ON -DKIV_FINAL=OFF \
    -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$dir" --parallel "${KIV_JOBS:-6}" >/dev/null
"$dir/fuzz/fuzz_seeds" "$root/fuzz/corpus" >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in "$root"/fuzz/targets/*Target.cpp; do
    t="$(basename "$f" .cpp)"
    targets+=("${t%Target}")
  done
fi

mkdir -p "$dir/logs"
run_one() {
  local t="$1"
  mkdir -p "$dir/corpus/$t" "$dir/findings/$t"
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$dir/fuzz/fuzz_$t" "$dir/corpus/$t" "$root/fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=131072 \
    -artifact_prefix="$dir/findings/$t/" -print_final_stats=1 -close_fd_mask=1 >"$dir/logs/$t.log" 2>&1 || true
}
export -f run_one
export dir root seconds
printf '%s\n' "${targets[@]}" | xargs -P "${KIV_FUZZ_JOBS:-4}" -I{} bash -c 'run_one {}'

printf '%-16s %12s %10s %s\n' target executions exec/s findings
for t in "${targets[@]}"; do
  log="$dir/logs/$t.log"
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
  rate="$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')"
  found="$(find "$dir/findings/$t" -type f | wc -l)"
  printf '%-16s %12s %10s %s\n' "$t" "$runs" "$rate" "$found"
done
