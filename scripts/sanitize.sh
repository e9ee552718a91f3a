#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer (g++) in
# build-asan/ and runs the whole suite there; any report fails its test.
#
#   scripts/sanitize.sh                 build-asan/, every processor
#   VELMORAN_ASAN_BUILD=build-x         another build folder
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELMORAN_ASAN_BUILD:-build-asan}
scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORAN_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
# Leaks count as findings too; UBSan stops at its first report with a stack.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
# The libraries' own leaks (scripts/lsan.supp says which) are not the programs' findings.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The exit-hook and fault-path tests raise the fatal signals themselves and need them delivered as the
# program's own handlers see them, so ASan leaves those signals alone there.
status=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600 -E '^(ExitHooks|FaultPath)\.' || status=$?
ASAN_OPTIONS="$ASAN_OPTIONS:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0" \
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600 -R '^(ExitHooks|FaultPath)\.' || status=$?
exit "$status"
