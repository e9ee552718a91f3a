#!/usr/bin/env bash
# Runs every test program whole, its cases in a shuffled order and twice over in one
# process, as a developer would run one by hand: state one case (or the first round)
# leaves behind must never decide another's outcome.
#   scripts/shuffle.sh [BUILD_DIR]   (default build/, already built)
set -uo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
status=0
while IFS= read -r program; do
  if ! out="$(cd "$(dirname "$program")" && VELMORAN_BUILD_DIR="$build" \
              timeout 600 "$program" --gtest_shuffle --gtest_repeat=2 --gtest_brief=1 2>&1)"; then
    echo "shuffle: $program failed:" >&2
    grep -E '^\[  FAILED  \]|Failure|seed' <<<"$out" | head -20 >&2
    status=1
  fi
done < <(find "$build" -type f -executable -name '*_test' | sort)
[ $status -eq 0 ] && echo "shuffle: every test program passed whole, shuffled and repeated"
exit $status
