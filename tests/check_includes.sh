#!/bin/sh
# check_includes.sh SRC: every quoted include in the program names its file by
# its place under src ("page/morse.h"), never by a path from the including
# file ("../run/run.h"), which would pass by the rooms' folders and so let an
# include point up or sideways.
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(\.\.?/|/)' "$1")
if [ -n "$found" ]; then
  echo "includes by a path of their own:"
  echo "$found"
  exit 1
fi
echo "every include by its place under src"
