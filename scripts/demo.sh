#!/usr/bin/env bash
# Builds everything and starts a local demo call of the door: a fresh copy of the
# sample board outside the source tree, its VELMORAN.DB built from the sample tree.
#
#   scripts/demo.sh                 the board goes to $HOME/velmoran-demo
#   VELMORAN_DEMO_DIR=/tmp/vd scripts/demo.sh
#   VELMORAN_DEMO_BUILD=build-x     build in another folder (default build)
#   VELMORAN_DEMO_JOBS=2            parallel build jobs (default: every processor)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
demo=${VELMORAN_DEMO_DIR:-$HOME/velmoran-demo}
build=${VELMORAN_DEMO_BUILD:-build}
jobs=${VELMORAN_DEMO_JOBS:-$(nproc)}
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
marker=.velmoran-demo

scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"

# A fresh board: an earlier demo board is replaced, any other folder is left alone.
if [ -e "$demo" ] && [ ! -e "$demo/$marker" ] && [ -n "$(ls -A "$demo" 2>/dev/null)" ]; then
  echo "demo: $demo exists and is not a demo board; set VELMORAN_DEMO_DIR to another folder" >&2
  exit 1
fi
rm -rf "$demo"
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
cp -R tools/sample/board/. "$demo/"
rm -f "$demo/WORK/.keep"
touch "$demo/$marker"
"$build/tools/velmoran-mkdb" -o "$demo/VELMORAN.DB" tools/sample/db

door="$build/door/velmoran"
shell="$build/shell/velmcmd"
if [ ! -x "$door" ] || [ ! -x "$shell" ]; then
  echo
  echo "demo: the sample board is ready in $demo (with its VELMORAN.DB)."
  [ -x "$door" ] || echo "demo: the door (velmoran) is not built yet, so no call is started."
  [ -x "$shell" ] || echo "demo: the command interpreter (velmcmd) is not built yet, so no call is started."
  exit 0
fi

comspec="$shell"
system_dir="$demo"

echo
echo "demo: starting a local call on $demo (the sysop's keys work; Q at a prompt ends it)"
status=0
(cd "$demo" && COMSPEC="$comspec" "$door" VELMORAN.CNF "$system_dir" LOCAL) || status=$?

echo
reports=$(cd "$demo" && ls CAR*.ZIP 2>/dev/null || true)
if [ -n "$reports" ]; then
  echo "demo: your report(s) are in $demo:" $reports
  echo "demo: look inside with: unzip -l $demo/$(echo "$reports" | head -n1)"
else
  echo "demo: no report was taken this time; reports land in $demo as CARn.ZIP"
fi
echo "demo: the caller log is $demo/CALLER, the accounts are in $demo/VELMORAN.USR"
exit "$status"
