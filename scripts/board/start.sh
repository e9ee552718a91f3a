#!/bin/sh
# Starts the door for one caller that a BBS hands over with a DOOR32.SYS:
#   start.sh NODE_DIR      (NODE_DIR: the node's drop-file folder, e.g. /bbs/node1)
# Copy it into the door's folder (the board made from the template); the node folder gets
# PCBoard's files from pcbconv, a link to the board's VELMORAN.DB, a working folder of its
# own and a VELMORAN.CNF whose accounting file and usage log are the board's.
set -e
bin=@VELMORAN_BINDIR@
door_dir=$(cd "$(dirname "$0")" && pwd)
cd "$1"
ln -sf "$door_dir/VELMORAN.DB" VELMORAN.DB
mkdir -p WORK
awk -v dir="$door_dir/" '{ sub(/\r$/, "") }
  NR == 2 { $0 = "WORK" }
  NR == 3 && $0 == "" { $0 = "VELMORAN.USR" }
  NR == 6 && $0 == "" { $0 = "VELMORAN.LOG" }
  (NR == 3 || NR == 6) && $0 !~ /^([\\\/]|.:)/ { $0 = dir $0 }
  { printf "%s\r\n", $0 }' "$door_dir/VELMORAN.CNF" > VELMORAN.CNF
"$bin/pcbconv" --door32
if read -r line < ENDPOINT.TXT; then
  case "$line" in
    COM1=telnet:[0-9]*|COM1=fd:[0-9]*) export "VELMORAN_$line" ;;
    *) echo "start.sh: unexpected ENDPOINT.TXT" >&2; exit 1 ;;
  esac
fi
export COMSPEC="$bin/velmcmd"
exec "$bin/velmoran" VELMORAN.CNF .
