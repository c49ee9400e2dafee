#!/usr/bin/env bash
# check_freedos_zip.sh FREEDOS/DITDAHS.ZIP DITDAHS.COM PAPERS-FOLDER VERSION
# WORK-FOLDER: the FreeDOS package as FreeDOS's package tools take it.
#   The zip: the folders APPINFO, BIN, DOC and DOC/DITDAHS as members of their
#   own, then the description APPINFO/DITDAHS.LSM, the program BIN/DITDAHS.COM
#   and the manual DOC/DITDAHS/DITDAHS.TXT, and nothing else; every part of
#   every name upper-case 8.3, each member stored or deflated, made for any
#   unzipper, with no extra field and no data descriptor.
#   What it holds: the program as built, the manual as made.
#   The description: an LSM in CR LF lines, Begin3 to End, with its fields in
#   their order, each once and not empty: the title DITDAHS, the version
#   built, and the day the members are dated.
set -uo pipefail
export LC_ALL=C TZ=UTC
zip=$(realpath "$1") com=$(realpath "$2") packaging=$(realpath "$3") version=$4 folder=$5
rm -rf "$folder" && mkdir -p "$folder" && cd "$folder" || exit 1
# shellcheck source=tests/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../checks.sh"

members=$(unzip -Z1 "$zip" | tr '\n' ' ')
check "the members" "$(is "$members" \
  "APPINFO/ APPINFO/DITDAHS.LSM BIN/ BIN/DITDAHS.COM DOC/ DOC/DITDAHS/ DOC/DITDAHS/DITDAHS.TXT ")"
for member in $members; do
  part_ok=ok
  IFS=/ read -ra parts <<<"${member%/}"
  for part in "${parts[@]}"; do
    [[ $part =~ ^[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$ ]] || part_ok="\"$part\""
  done
  check "$member: upper-case 8.3 names" "$part_ok"
done
# Each member's central header, as zipinfo reads it.
unzip -Zv "$zip" >headers.txt
field() { grep -F "$1" headers.txt | sed 's/.*:  *//' | sort -u | tr '\n' '|'; }
check "stored or deflated" "$(is "$(field 'compression method:')" 'deflated|none (stored)|')"
check "made for any unzipper" "$(is "$(field 'minimum software version required')" '1.0|2.0|')"
check "no extra fields" "$(is "$(field 'length of extra field:')" '0 bytes|')"
check "no data descriptors" "$(is "$(field 'extended local header:')" 'no|')"
check "not encrypted" "$(is "$(field 'file security status:')" 'not encrypted|')"
check "the zip tests good" "$(unzip -tqq "$zip" >/dev/null 2>&1 && echo ok || echo "unzip -t fails")"

unzip -qq "$zip" -d out
check "the program as built" "$(cmp -s out/BIN/DITDAHS.COM "$com" && echo ok || echo differs)"
check "the manual as made" \
  "$(cmp -s out/DOC/DITDAHS/DITDAHS.TXT "$packaging/DITDAHS.TXT" && echo ok || echo differs)"

lsm=out/APPINFO/DITDAHS.LSM
check "the description ends in CR LF" "$(is "$(tail -c 2 "$lsm" | od -An -tx1 | tr -d ' ')" 0d0a)"
check "every line of it in CR LF" "$(is "$(grep -c $'\r$' "$lsm")" "$(grep -c '' "$lsm")")"
check "plain ASCII" "$(tr -d '\r\n\040-\176' <"$lsm" | wc -c | sed 's/^0$/ok/')"
tr -d '\r' <"$lsm" >lsm.txt
check "Begin3 first, End last" "$(is "$(head -1 lsm.txt) $(tail -1 lsm.txt)" "Begin3 End")"
fields=(Title Version Entered-date Description Keywords Author Maintained-by Primary-site Platforms
        Copying-policy)
check "the fields in their order" \
  "$(is "$(sed '1d;$d' lsm.txt | cut -d: -f1 | tr '\n' ' ')" "${fields[*]} ")"
for name in "${fields[@]}"; do
  check "$name: not empty" "$(grep -qE "^$name: +[^ ]" lsm.txt && echo ok || echo empty)"
done
value() { sed -n "s/^$1: *//p" lsm.txt; }
check "the title" "$(is "$(value Title)" DITDAHS)"
check "the version" "$(is "$(value Version)" "$version")"
# Every member is dated alike, the day of the commit built.
dated=$(field 'file last modified on (DOS date/time):')
check "every member dated alike" "$([ "$(tr -cd '|' <<<"$dated")" = '|' ] && echo ok || echo "$dated")"
day=$(date -d "$(awk '{ print $3, $2, $1 }' <<<"${dated%|}")" +%Y-%m-%d 2>&1)
check "entered the day the members are dated" "$(is "$(value Entered-date)" "$day")"

checks_ended "FreeDOS zip"
