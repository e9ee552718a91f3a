#!/bin/sh
# The database's source tree packed by Info-ZIP alone in one flat archive, for
# comparison with velmoran-mkdb: `zip -r -6` of the whole tree into a new archive
# (an existing one would only be brought up to date). Usage: flat_zip.sh SOURCE_DIR OUTPUT
set -eu
rm -f "$2"
cd "$1"
exec /usr/bin/zip -q -r -6 "$2" .
