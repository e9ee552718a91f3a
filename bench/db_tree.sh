#!/bin/sh
# A database source tree for the benchmarks: MAKERS manufacturer folders of MODELS
# model folders of STYLES style texts of about 2.7 KB each (options, "****", equipment).
# Usage: db_tree.sh MAKERS MODELS STYLES DIR
set -eu
awk -v mm="$1" -v dd="$2" -v ss="$3" -v root="$4" 'BEGIN {
  for (m = 1; m <= mm; m++) for (d = 1; d <= dd; d++) {
    dir = sprintf("%s/Maker %03d/Model %02d", root, m, d); dirs = dirs " \"" dir "\"" }
  system("mkdir -p" dirs)
  for (m = 1; m <= mm; m++) for (d = 1; d <= dd; d++) for (s = 1; s <= ss; s++) {
    f = sprintf("%s/Maker %03d/Model %02d/Style %d.txt", root, m, d, s)
    printf "Maker %d Model %d Style %d\nInvoice  Retail\n", m, d, s > f
    for (l = 1; l <= 40; l++) printf "Option %d of style %d: %d.00  %d.00\n", l, s, l * 37 % 500, l * 41 % 600 > f
    print "****" > f
    for (l = 1; l <= 30; l++) printf "Standard equipment item %d for model %d\n", l, d > f
    close(f) } }'
