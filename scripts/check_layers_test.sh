#!/usr/bin/env bash
# The layering check's own test: the project's tree passes, and a small tree with one
# include planted upwards (common including runtime) fails, naming that include.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/check_layers.sh" "$here/.."

scratch="$(mktemp -d /tmp/velm_layersXXXXXX)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/common" "$scratch/runtime" "$scratch/platform/dos"
printf '#include "platform/dos/host_file.h"\n' >"$scratch/common/fine.cpp"
printf '#include "common/fine.h"\n#include "runtime/display.h"\n' >"$scratch/common/upward.cpp"
printf '#include "common/fine.h"\n' >"$scratch/runtime/display.cpp"
if out="$("$here/check_layers.sh" "$scratch" 2>&1)"; then
  echo "check_layers_test: a planted upward include passed" >&2
  exit 1
fi
grep -q 'common/upward.cpp includes "runtime/display.h"' <<<"$out" || {
  echo "check_layers_test: the report did not name the include: $out" >&2
  exit 1
}
[ "$(grep -c layering <<<"$out")" -eq 1 ] || {
  echo "check_layers_test: more than the planted include was reported: $out" >&2
  exit 1
}
echo "check_layers_test: ok"
