#!/usr/bin/env bash
# check_zip.sh DITDAHS.ZIP DITDAHS.COM FOLDER: the zip for sysops holds the
# program as built and its text, code page 437 in CR LF lines.
set -uo pipefail
zip=$(realpath "$1") com=$(realpath "$2") folder=$3
rm -rf "$folder" && mkdir -p "$folder" && cd "$folder" || exit 1
passed=0 failed=0
check() {
  if eval "$2"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}
cmake -E tar xf "$zip"
check "two files" '[ "$(ls | tr "\n" " ")" = "DITDAHS.COM DITDAHS.TXT " ]'
check "the program as built" 'cmp -s DITDAHS.COM "$com"'
check "the text's title" '[ "$(head -c 9 DITDAHS.TXT)" = "# DITDAHS" ]'
check "every line ends in CR LF" '! grep -qv $'"'"'\r$'"'"' DITDAHS.TXT'
check "the report prefix in code page 437" 'grep -q $'"'"'\xFE'"'"' DITDAHS.TXT'
check "the DOS section" 'grep -q "^## DITDAHS.COM for DOS" DITDAHS.TXT'
check "no development notes" '! grep -q "^## Development" DITDAHS.TXT'
echo "zip: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
