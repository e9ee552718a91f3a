#!/usr/bin/env bash
# The layering check's own test: the project's tree passes; a small tree with one
# include planted upwards (common including runtime) fails, naming that include; and a
# ring planted among runtime's modules (display including the pager above it) fails too.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/check_layers.sh" "$here/.."

scratch="$(mktemp -d /tmp/velm_layersXXXXXX)"
trap 'rm -rf "$scratch"' EXIT
expect_only() { # the check fails on the tree and reports exactly the one expected line
  local tree="$1" expected="$2" out
  if out="$("$here/check_layers.sh" "$tree" 2>&1)"; then
    echo "check_layers_test: a planted include passed ($expected)" >&2
    exit 1
  fi
  grep -qF "$expected" <<<"$out" || {
    echo "check_layers_test: the report did not name \"$expected\": $out" >&2
    exit 1
  }
  [ "$(grep -c layering <<<"$out")" -eq 1 ] || {
    echo "check_layers_test: more than the planted include was reported: $out" >&2
    exit 1
  }
}

mkdir -p "$scratch/common" "$scratch/runtime" "$scratch/platform/dos"
printf '#include "platform/dos/host_file.h"\n' >"$scratch/common/fine.cpp"
printf '#include "common/fine.h"\n#include "runtime/display.h"\n' >"$scratch/common/upward.cpp"
printf '#include "common/fine.h"\n' >"$scratch/runtime/display.cpp"
expect_only "$scratch" 'common/upward.cpp includes "runtime/display.h"'

ring="$scratch/ring"
mkdir -p "$ring/runtime/core" "$ring/common"
printf '#include "runtime/display.h"\n#include "runtime/input.h"\n' >"$ring/runtime/pager.cpp"
printf '#include "runtime/call_values.h"\n#include "runtime/core/port.h"\n' >"$ring/runtime/display.cpp"
printf '#include "runtime/pager.h"\n#include "runtime/display.h"\n' >"$ring/runtime/display_test.cpp"
printf '#include "runtime/core/call_state.h"\n' >"$ring/runtime/core/port_lines.cpp"
"$here/check_layers.sh" "$ring" || {
  echo "check_layers_test: a tree whose modules include only downwards failed" >&2
  exit 1
}
printf '#include "runtime/pager.h"\n' >>"$ring/runtime/display.cpp"
expect_only "$ring" 'runtime/display.cpp includes "runtime/pager.h", a module above its own'
printf '#include "runtime/call_values.h"\n' >"$ring/runtime/display.cpp"
printf '#include "runtime/core/port.h"\n' >"$ring/runtime/core/call_state.cpp"
expect_only "$ring" 'runtime/core/call_state.cpp includes "runtime/core/port.h", a module above'
rm "$ring/runtime/core/call_state.cpp"
printf '#include "runtime/display.h"\n' >"$ring/runtime/gadget.cpp"
expect_only "$ring" 'runtime/gadget.cpp belongs to no module of the order of runtime'
echo "check_layers_test: ok"
