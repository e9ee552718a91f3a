#!/usr/bin/env bash
# Runs each fuzz target (fuzz/) for a bounded time under ASan and UBSan: configures and
# builds build-fuzz/ with clang++ and libFuzzer, seeds each corpus from the sample board,
# the sample database and fuzz/seeds/, and says per target how many inputs ran and whether
# it found anything. Corpora grow in build-fuzz/corpus/, findings land in
# build-fuzz/findings/<target>/ (crash-*, timeout-*, oom-*). Exit 1 when any target found one.
#
#   scripts/fuzz.sh                          every target, 10 s each
#   scripts/fuzz.sh pkunzip batch            only these
#   scripts/fuzz.sh --build-only             build every target, run none (CI: none may rot)
#   VELMORAN_FUZZ_SECONDS=60 scripts/fuzz.sh
#   VELMORAN_FUZZ_KEEP_GOING=1 scripts/fuzz.sh   go on past findings (libFuzzer's fork mode)
#   VELMORAN_FUZZ_BUILD=build-x              another build folder
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
build=${VELMORAN_FUZZ_BUILD:-build-fuzz}
seconds=${VELMORAN_FUZZ_SECONDS:-10}
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
build_only=0
if [ "${1:-}" = --build-only ]; then
  build_only=1
  shift
fi

scripts/setup.sh
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ with libFuzzer is needed (Debian: clang libclang-rt-14-dev)" >&2
  exit 2
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMORAN_FUZZ=ON >/dev/null
# The compiler's errors and warnings (standard error) stay in sight.
cmake --build "$build" -j"$(nproc)" --target fuzz_all velmoran-mkdb >/dev/null
if [ "$build_only" = 1 ]; then
  echo "fuzz: $(find "$build/fuzz" -maxdepth 1 -name 'fuzz_*' -type f -executable | wc -l) targets built in $build/fuzz"
  exit 0
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/fuzz_*; do targets+=("$(basename "$t" | sed 's/^fuzz_//')"); done
fi

# The scratch folders of the targets live here, so a crashed run leaves nothing elsewhere.
export TMPDIR="$build/tmp"
mkdir -p "$TMPDIR"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Seeds: fixture files of the sample board and database, and archives made from them.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/zip"
board=tools/sample/board
"$build/tools/velmoran-mkdb" -q -o "$seeds/zip/VELMORAN.DB" tools/sample/db >/dev/null
if command -v zip >/dev/null; then
  (cd "$seeds" && cp "$repo/$board/WELCOME" A.0 && cp "$repo/$board/LOGOFFG" B.1 &&
    zip -q zip/deflated.zip A.0 B.1 && zip -q -0 zip/stored.zip A.0 && rm A.0 B.1)
fi
seed_files() { # the fixture files a target starts from, one a line
  case "$1" in
  ansi_console | display_file | text_file)
    printf '%s\n' $board/WELCOME $board/WELCOMEG $board/LOGOFF $board/LOGOFFG $board/VELMORAN.CNF ;;
  pcboard_dat) echo $board/PCBOARD.DAT ;;
  door_config) echo $board/VELMORAN.CNF ;;
  pcboard_records) echo $board/USERS ;;
  cp437_text) find tools/sample/db -name '*.txt' | head -n 20 ;;
  zip_directory | pkunzip) find "$seeds/zip" -type f ;;
  esac
  [ -d "fuzz/seeds/$1" ] && find "fuzz/seeds/$1" -type f
  return 0
}
# Targets whose first byte picks a mode get each seed with two mode bytes in front.
with_mode_byte() { case "$1" in ansi_console | display_file | text_file | pkunzip | keys | telnet_iac) ;; *) return 1 ;; esac; }

status=0
summary=()
for t in "${targets[@]}"; do
  bin="$build/fuzz/fuzz_$t"
  [ -x "$bin" ] || { echo "fuzz: no target $t" >&2; status=1; continue; }
  corpus="$build/corpus/$t" findings="$build/findings/$t" start="$seeds/$t"
  mkdir -p "$corpus" "$findings" "$start"
  while IFS= read -r f; do
    name=$(basename "$f" | tr ' ' _)
    if with_mode_byte "$t" && [ "$(dirname "$f")" != "fuzz/seeds/$t" ]; then
      for m in 0 1 2 5; do { printf "\\x0$m"; cat "$f"; } >"$start/$m-$name"; done
    else
      cp "$f" "$start/$name"
    fi
  done < <(seed_files "$t")
  opts=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536
    -print_final_stats=1 -artifact_prefix="$findings/")
  [ "${VELMORAN_FUZZ_KEEP_GOING:-0}" = 1 ] && opts+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  log="$findings/last-run.log"
  touch "$findings/.started" # only what this run finds counts below
  rc=0
  (cd "$findings" && "$bin" "${opts[@]}" "$corpus" "$start") >"$log" 2>&1 || rc=$?
  runs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | tail -n1 | grep -oE '[0-9]+$' ||
    grep -oE '^#[0-9]+' "$log" | tail -n1 | tr -d '#')
  found=$(find "$findings" -maxdepth 1 -newer "$findings/.started" \
    \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  verdict="ok"
  if [ "$rc" -ne 0 ] || [ "$found" -gt 0 ]; then
    verdict="FOUND $found (see $findings, $log)"
    status=1
  fi
  summary+=("$(printf '%-16s %10s runs  %s' "$t" "${runs:-?}" "$verdict")")
done
printf '%s\n' "${summary[@]}"
exit "$status"
