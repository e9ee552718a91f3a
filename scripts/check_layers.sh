#!/usr/bin/env bash
# The layering check: every project include in a folder must name a folder on the same
# floor or below it (the table below). Exits 1 and names each include that points up.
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
  case "$file" in *_test.cpp | *_for_tests.h | *_testing.h) allowed="$allowed tests/support" ;; esac
  while IFS= read -r inc; do
    ok=0
    for a in $allowed; do
      [[ "$inc" == "$a/"* ]] && ok=1 && break
    done
    if [ $ok -eq 0 ]; then
      echo "layering: $file includes \"$inc\", above or beside its floor" >&2
      status=1
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([a-z_]+\/[^"]+)".*/\1/p' "$file")
done < <(find . -path ./build -prune -o -path './build-*' -prune -o -path ./.git -prune -o \
           \( -name '*.cpp' -o -name '*.h' \) -type f -print | sed 's|^\./||' | sort)
exit $status
