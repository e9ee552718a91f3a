#!/usr/bin/env bash
# The layering check: every project include in a folder must name a folder on the same
# floor or below it (the table below), and inside a folder with a module order, a module
# below it in that order. Exits 1 and names each include that points up.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

# folder (longest prefix wins): the folders its code may include from.
rules=(
  "platform/charset:platform/charset"
  "platform/clock:platform/clock"
  "platform/dos:platform/dos"
  "platform/port:platform/port platform/charset platform/clock platform/process"
  "platform/process:platform/process platform/dos"
  "platform/screen:platform/screen platform/charset platform/clock platform/dos platform/process"
  "platform/zip:platform/zip platform/dos"
  "common:common platform"
  "runtime/core:runtime/core common platform"
  "runtime:runtime common platform"
  "door:door runtime common platform"
  "shell:shell platform"
  "editor:editor common platform"
  "editor/wintk:editor/wintk common platform"
  "convert:convert common platform"
  "tools:tools common platform"
  "node:node common platform"
  "fuzz:fuzz door runtime common platform shell tools editor convert tests/support"
  "tests/support:tests/support common platform"
  "tests:tests door runtime common platform shell tools editor convert"
  "bench:bench door runtime common platform shell tools editor convert tests/support"
)

# Module order inside a folder, lowest first: a file of the folder belongs to the module
# its base name starts with (longest name wins) and may include its own module and those
# before it, never one after, so the modules of one floor cannot include each other in a
# ring. A lower module reaches a higher one only through a hook that start-up installs.
# Test programs and test-only headers sit above every module. (The build's include
# folders are per folder, so only this check sees the order.)
orders=(
  "runtime/core = call_state line_rings pcboard_io port"
  "runtime = call_values debug_log macros fault_report outside display pcboard_files line_watch status_line time_limits input pager chat_shell sysop_keys startup runtime_reset"
)

order_of() { # the module list of a folder, empty when it has none
  local dir="$1"
  for o in "${orders[@]}"; do
    if [ "${o%% = *}" == "$dir" ]; then
      echo "${o#* = }"
    fi
  done
}

module_rank() { # rank of the module a base name belongs to (longest prefix), or -1
  local name="$1" list="$2" best="" rank=-1 i=0
  for m in $list; do
    if [[ "$name" == "$m"* && ${#m} -gt ${#best} ]]; then
      best="$m"
      rank=$i
    fi
    i=$((i + 1))
  done
  echo "$rank"
}

allowed_for() { # the allowed list of the longest matching folder rule
  local file="$1" best="" list=""
  for r in "${rules[@]}"; do
    local dir="${r%%:*}"
    if [[ "$file" == "$dir/"* && ${#dir} -gt ${#best} ]]; then
      best="$dir"
      list="${r#*:}"
    fi
  done
  echo "$list"
}

status=0
cd "$root"
while IFS= read -r file; do
  allowed="$(allowed_for "$file")"
  [ -z "$allowed" ] && continue
  # Test programs and test-only headers may also use the shared test support.
  test_only=0
  case "$file" in *_test.cpp | *_for_tests.h | *_testing.h) test_only=1 ;; esac
  [ $test_only -eq 1 ] && allowed="$allowed tests/support"
  dir="$(dirname "$file")"
  order="$(order_of "$dir")"
  rank=-1
  if [ -n "$order" ] && [ $test_only -eq 0 ]; then
    rank="$(module_rank "$(basename "$file")" "$order")"
    if [ "$rank" -lt 0 ]; then
      echo "layering: $file belongs to no module of the order of $dir" >&2
      status=1
    fi
  fi
  while IFS= read -r inc; do
    ok=0
    for a in $allowed; do
      [[ "$inc" == "$a/"* ]] && ok=1 && break
    done
    if [ $ok -eq 0 ]; then
      echo "layering: $file includes \"$inc\", above or beside its floor" >&2
      status=1
    elif [ "$rank" -ge 0 ] && [ "$(dirname "$inc")" == "$dir" ]; then
      inc_rank="$(module_rank "$(basename "$inc")" "$order")"
      if [ "$inc_rank" -gt "$rank" ] || [ "$inc_rank" -lt 0 ]; then
        echo "layering: $file includes \"$inc\", a module above its own in $dir" >&2
        status=1
      fi
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([a-z_]+\/[^"]+)".*/\1/p' "$file")
done < <(find . -path ./build -prune -o -path './build-*' -prune -o -path ./.git -prune -o \
           \( -name '*.cpp' -o -name '*.h' \) -type f -print | sed 's|^\./||' | sort)
exit $status
