#!/bin/sh
# The database built with Info-ZIP alone, for comparison with velmoran-mkdb: one
# `zip -r` archive per manufacturer folder, then the database storing them.
# Usage: nested_zip.sh SOURCE_DIR OUTPUT
set -eu
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
i=0
for m in "$1"/*/; do
  i=$((i + 1))
  (cd "$m" && zip -q -r "$out/V.$i" .)
done
(cd "$out" && zip -q -0 "$2" V.*)
