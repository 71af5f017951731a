#!/usr/bin/env bash
# ./test.sh             installs what is missing, builds both deliverables and all tests, runs them
# ./test.sh --sanitize  the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/tools/setup.sh"

run_tests() {
  (cd "$root/build/$1" && ctest --output-on-failure --parallel "$(nproc)" --timeout 900)
}

if [ "${1:-}" = "--sanitize" ]; then
  "$root/tools/build.sh" sanitize
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_tests sanitize
  exit 0
fi

"$root/tools/build.sh" release
"$root/tools/build.sh" final
run_tests release
run_tests final
