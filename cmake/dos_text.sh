#!/bin/sh
# dos_text.sh README.md DITDAHS.TXT: the user's part of the README (all before
# "## Development") as code page 437 text with CR LF line ends.
set -e
sed '/^## Development/,$d' "$1" | iconv -f UTF-8 -t CP437//TRANSLIT | sed 's/$/\r/' >"$2.new"
mv "$2.new" "$2"
