#!/usr/bin/env bash
# build.sh <kind> [ninja targets...]: configures and builds one build tree.
# KIV_BUILD_DIR overrides the tree's folder (default build/<kind>), KIV_JOBS the parallelism.
# KIV_CI=1 (set by .ci/run) builds for a one-off run: unity batches and line tables
# only; without it every source is its own object, so an edit rebuilds one file.
#   release  - MIPO_win32_release (development build) and its tests
#   final    - MIPO_win32_final (shipping build), its tests and the benchmarks
#   sanitize - the development build under AddressSanitizer + UndefinedBehaviorSanitizer
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="$1"; shift

# ccache keyed on paths relative to the checkout, so a fresh clone elsewhere still hits.
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime,time_macros
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
else
  launcher=()
fi

case "$kind" in
  # The benchmarks' goals hold for the shipping build: they are built once, there.
  release)  opts=(-DKIV_FINAL=OFF -DKIV_SANITIZE=OFF -DKIV_BUILD_BENCH=OFF) ;;
  final)    opts=(-DKIV_FINAL=ON -DKIV_SANITIZE=OFF) ;;
  sanitize) opts=(-DKIV_FINAL=OFF -DKIV_SANITIZE=ON -DKIV_BUILD_BENCH=OFF) ;;
  *) echo "build.sh: unknown build kind '$kind'" >&2; exit 2 ;;
esac

if [ "${KIV_CI:-0}" = "1" ]; then
  opts+=(-DKIV_UNITY_BUILD=ON -DKIV_LINE_TABLES_ONLY=ON)
else
  opts+=(-DKIV_UNITY_BUILD=OFF -DKIV_LINE_TABLES_ONLY=OFF)
fi

dir="${KIV_BUILD_DIR:-$root/build/$kind}"
# Configured again whenever the options differ from the tree's last configuration.
args="${opts[*]} ${launcher[*]}"
if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/.kiv-configure" 2>/dev/null)" != "$args" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${opts[@]}" "${launcher[@]}" >/dev/null
  echo "$args" > "$dir/.kiv-configure"
fi
cmake --build "$dir" --parallel "${KIV_JOBS:-$(nproc)}" -- "$@"
