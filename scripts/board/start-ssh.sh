#!/bin/sh
# The forced command of the callers' ssh account: each login is a caller on a free node
# of the board in this script's folder (see velmoran-node), the login's terminal its line.
# Copy it into the door's folder (the board made from the template).
door_dir=$(cd "$(dirname "$0")" && pwd)
export VELMORAN_CHARSET=utf8
exec @VELMORAN_BINDIR@/velmoran-node --line raw "$door_dir"
