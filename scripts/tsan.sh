#!/usr/bin/env bash
# Builds everything under ThreadSanitizer (g++) in build-tsan/ and runs the whole suite
# there. Every report of every process (the tests, the door, velmcmd and its helpers)
# is written to build-tsan/tsan-reports/; any report fails the run, whether or not the
# test that started the process noticed it.
#
#   scripts/tsan.sh                     build-tsan/, every processor
#   VELMORAN_TSAN_BUILD=build-x         another build folder
#   VELMORAN_JOBS=8                     fewer processors (a shared machine)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELMORAN_TSAN_BUILD:-build-tsan}
jobs=${VELMORAN_JOBS:-$(nproc)}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORAN_SANITIZE=thread >/dev/null
cmake --build "$build" -j"$jobs"
reports="$build/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
# The error trap formats its report inside the fault handler on purpose (a deadline ends
# it if it blocks), so allocation in a signal handler is not reported.
export TSAN_OPTIONS=${TSAN_OPTIONS:-log_path=$reports/report:report_signal_unsafe=0:second_deadlock_stack=1}
# TSan holds an asynchronous signal back until the thread leaves the call it is blocked
# in, so under it the deadline's alarm never breaks a fault handler that blocks: the two
# single-threaded cases that prove the deadline run in the other passes only.
deadline_cases='^(Signals\.TheDeadlineEndsABlockedFaultCallback|FaultPath\.ALockAnotherNodeHoldsDoesNotKeepTheDoorAlive)$'
status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600 \
  -E "^(ExitHooks|FaultPath)\\.|$deadline_cases" || status=$?
# The exit-hook and fault-path tests raise the fatal signals themselves and need them
# delivered as the program's own handlers see them, so TSan leaves those signals alone.
TSAN_OPTIONS="$TSAN_OPTIONS:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0" \
  ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600 \
  -R '^(ExitHooks|FaultPath)\.' -E "$deadline_cases" || status=$?
found=$(find "$reports" -type f | wc -l)
if [ "$found" -gt 0 ]; then
  echo "tsan: $found processes reported (in $reports):" >&2
  for f in "$reports"/*; do
    grep -m1 -E '^(WARNING|SUMMARY): ThreadSanitizer' "$f" | sed "s|^|  $(basename "$f"): |" >&2
  done
  status=1
fi
exit "$status"
