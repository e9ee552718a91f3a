#!/bin/sh
# Times one member out of a 10,000-member archive: velmcmd's PKUNZIP against Info-ZIP
# unzip, whole process each run. Usage: pkunzip_bench.sh VELMCMD RUN_TIMER [RUNS]
set -eu
velmcmd=$(readlink -f "$1")
timer=$(readlink -f "$2")
runs=${3:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/src" "$work/out"
i=1
while [ $i -le 10000 ]; do
  echo "style $i: equipment and prices of this style" > "$work/src/M${i}S1.$((i % 50))"
  i=$((i + 1))
done
(cd "$work/src" && zip -q -r ../big.zip .)
member=M5000S1.0
cd "$work"

# The runs take turns, so that a busy machine weighs on each command alike. The third
# command takes libzip's own directory table (a wildcard goes that way), the fourth is
# the interpreter's start alone.
set -- $("$timer" "$runs" "$velmcmd" /C PKUNZIP -O big.zip "$member" 'out\' \
  :: /usr/bin/unzip -o -q big.zip "$member" -d out \
  :: "$velmcmd" /C PKUNZIP -O big.zip 'M5000S1.?' 'out\' \
  :: "$velmcmd" /C REM)

echo "one member of 10,000, $runs runs each, milliseconds per whole process"
echo "| command | median | mean |"
echo "|---|---|---|"
echo "| velmcmd /C PKUNZIP -O big.zip $member out\\ | $1 | $2 |"
echo "| unzip -o -q big.zip $member -d out | $3 | $4 |"
echo "| velmcmd /C PKUNZIP -O big.zip M5000S1.? out\\ (libzip's table) | $5 | $6 |"
echo "| velmcmd /C REM (start-up alone) | $7 | $8 |"
