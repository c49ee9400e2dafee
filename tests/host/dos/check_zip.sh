#!/usr/bin/env bash
# check_zip.sh DITDAHS.ZIP DITDAHS.COM PAPERS-FOLDER VERSION WORK-FOLDER: the
# zip for sysops as any DOS unzipper reads it, holding the program as built,
# its manual and FILE_ID.DIZ as the build made them of their templates, with
# the version (v1.0) that the program shows.
#   The zip, from its own headers: the end record last, with no comment and
#   no zip64 record before it; the three members, each an upper-case 8.3
#   name, stored or deflated, not encrypted, with no data descriptor and no
#   extra field, its local header saying what the central directory says and
#   its data running up to the next header.
#   The manual: code page 437 text, every line ended by CR LF and at most 80
#   columns, with the parts a sysop looks for.
#   FILE_ID.DIZ: plain ASCII in CR LF lines, at most 10 of at most 45
#   characters, naming the program and its version.
set -uo pipefail
export LC_ALL=C
zip=$(realpath "$1") com=$(realpath "$2") packaging=$(realpath "$3") version=$4 folder=$5
rm -rf "$folder" && mkdir -p "$folder" && cd "$folder" || exit 1
# shellcheck source=tests/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../checks.sh"

read -ra byte < <(od -An -v -tu1 "$zip" | tr -s ' \n' '  ')
size=${#byte[@]}
u16() { echo $((byte[$1] | byte[$1 + 1] << 8)); }
u32() { echo $((byte[$1] | byte[$1 + 1] << 8 | byte[$1 + 2] << 16 | byte[$1 + 3] << 24)); }
text_at() {  # OFFSET LENGTH
  local i s=""
  for ((i = $1; i < $1 + $2; i++)); do s+=$(printf '%b' "\\0$(printf '%03o' "${byte[$i]}")"); done
  printf '%s' "$s"
}

end=$((size - 22))
check "the end record last, no comment" "$(is "$(u32 $end)" $((0x06054b50)))"
check "no zip64 locator" "$([ "$end" -lt 20 ] || [ "$(u32 $((end - 20)))" != $((0x07064b50)) ] && echo ok || echo there)"
count=$(u16 $((end + 10)))
directory=$(u32 $((end + 16)))
check "three members" "$(is "$count" 3)"
check "one disk" "$(is "$(u16 $((end + 4))) $(u16 $((end + 6))) $(u16 $((end + 8)))" "0 0 $count")"

at=$directory names=() offsets=() ends=()
for ((m = 0; m < count; m++)); do
  if [ "$(u32 "$at")" != $((0x02014b50)) ]; then
    check "member $m's central header" "not at $at"
    break
  fi
  flags=$(u16 $((at + 8))) method=$(u16 $((at + 10))) crc=$(u32 $((at + 16)))
  packed=$(u32 $((at + 20))) unpacked=$(u32 $((at + 24)))
  name_length=$(u16 $((at + 28))) extra=$(u16 $((at + 30))) comment=$(u16 $((at + 32)))
  needed=$(u16 $((at + 6))) local_at=$(u32 $((at + 42)))
  name=$(text_at $((at + 46)) "$name_length")
  names+=("$name")
  check "$name: an upper-case 8.3 name" \
    "$([[ $name =~ ^[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$ ]] && echo ok || echo no)"
  check "$name: stored or deflated" "$([ "$method" -eq 0 ] || [ "$method" -eq 8 ] && echo ok || echo "method $method")"
  check "$name: no flag but deflate's level" "$(is $((flags & ~6)) 0)"
  check "$name: made for any unzipper" "$([ "$needed" -le 20 ] && echo ok || echo "version $needed")"
  check "$name: no extra field, no comment" "$(is "$extra $comment" "0 0")"
  check "$name: no zip64 sizes" \
    "$([ "$packed" != 4294967295 ] && [ "$unpacked" != 4294967295 ] && [ "$local_at" != 4294967295 ] && echo ok || echo zip64)"
  # The local header says the same, sizes included: no data descriptor.
  if [ "$(u32 "$local_at")" = $((0x04034b50)) ]; then
    local_extra=$(u16 $((local_at + 28)))
    check "$name: the local header as the central one" \
      "$(is "$(u16 $((local_at + 6))) $(u16 $((local_at + 8))) $(u32 $((local_at + 14))) $(u32 $((local_at + 18))) $(u32 $((local_at + 22))) $(u16 $((local_at + 26))) $local_extra $(text_at $((local_at + 30)) "$name_length")" \
      "$flags $method $crc $packed $unpacked $name_length 0 $name")"
    offsets+=("$local_at")
    ends+=($((local_at + 30 + name_length + local_extra + packed)))
  else
    check "$name: its local header" "not at $local_at"
  fi
  at=$((at + 46 + name_length + extra + comment))
done
check "the central directory up to the end record" "$(is "$at" "$end")"
# Each member's data runs up to the next local header or the central directory.
sorted_starts=$(printf '%s\n' "${offsets[@]}" "$directory" | sort -n | tail -n +2 | tr '\n' ' ')
sorted_ends=$(printf '%s\n' "${ends[@]}" | sort -n | tr '\n' ' ')
check "the members one after the other from the start" \
  "$(is "$(printf '%s\n' "${offsets[@]}" | sort -n | head -1) $sorted_ends" "0 $sorted_starts")"
check "the three files" "$(is "$(printf '%s\n' "${names[@]}" | sort | tr '\n' ' ')" "DITDAHS.COM DITDAHS.TXT FILE_ID.DIZ ")"

# What it holds, as an unzipper takes it out.
check "the zip tests good" "$(unzip -tqq "$zip" >/dev/null 2>&1 && echo ok || echo "unzip -t fails")"
unzip -qq "$zip" -d out
check "the program as built" "$(cmp -s out/DITDAHS.COM "$com" && echo ok || echo differs)"
check "the manual as made" "$(cmp -s out/DITDAHS.TXT "$packaging/DITDAHS.TXT" && echo ok || echo differs)"
check "FILE_ID.DIZ as made" "$(cmp -s out/FILE_ID.DIZ "$packaging/FILE_ID.DIZ" && echo ok || echo differs)"

# CR LF lines, every one of them, the last too; their lengths.
lines_of() {  # FILE: one line each, without its CR LF; "BARE" for an LF or CR alone
  od -An -v -tu1 "$1" | tr -s ' \n' '\n' | grep -v '^$' |
    awk 'BEGIN { ORS = "" } $1 == 13 { cr = 1; next }
         $1 == 10 { if (!cr) print "BARE"; print "\n"; cr = 0; next }
         { if (cr) print "BARE"; cr = 0; printf "%c", ($1 < 32 || $1 > 126) ? "#" : sprintf("%c", $1) }
         END { if (cr) print "BARE"; print "\n" }'
}
manual=out/DITDAHS.TXT diz=out/FILE_ID.DIZ
check "the manual ends in CR LF" "$(is "$(tail -c 2 "$manual" | od -An -tx1 | tr -d ' ')" 0d0a)"
check "every line of the manual in CR LF" "$(lines_of "$manual" | grep -c BARE | sed 's/^0$/ok/')"
check "the manual in 80 columns" \
  "$(none "$(lines_of "$manual" | awk 'length($0) > 80 { print "line " NR ": " length($0); exit }')")"
check "the manual without tabs or NULs" "$(tr -d -c '\t\000' <"$manual" | wc -c | sed 's/^0$/ok/')"
check "the manual in code page 437" "$(grep -qF $'\xFE DITDAHS '"$version"' Fired up' "$manual" && echo ok || echo "no report line drawn in code page 437")"
for part in "Any 386" "DOS 3.3 or later" "64 KB of free memory" "/N=\*F \*L" "VIP.CTL" "PAGE.RA" \
  "IF ERRORLEVEL 255" "MIT License" "Permission is hereby granted"; do
  check "the manual tells: $part" "$(grep -q -- "$part" "$manual" && echo ok || echo missing)"
done
for status in 0 1 255; do
  check "the manual's exit status $status" "$(grep -qE "^ +$status +[a-zD]" "$manual" && echo ok || echo missing)"
done
check "FILE_ID.DIZ ends in CR LF" "$(is "$(tail -c 2 "$diz" | od -An -tx1 | tr -d ' ')" 0d0a)"
check "every line of FILE_ID.DIZ in CR LF" "$(lines_of "$diz" | grep -c BARE | sed 's/^0$/ok/')"
check "FILE_ID.DIZ plain ASCII" "$(tr -d '\r\n\040-\176' <"$diz" | wc -c | sed 's/^0$/ok/')"
diz_lines=$(tr -d '\r' <"$diz" | wc -l)
check "FILE_ID.DIZ at most 10 lines" "$([ "$diz_lines" -ge 1 ] && [ "$diz_lines" -le 10 ] && echo ok || echo "$diz_lines lines")"
check "FILE_ID.DIZ at most 45 columns" \
  "$(none "$(tr -d '\r' <"$diz" | awk 'length($0) > 45 { print "line " NR ": " length($0); exit }')")"
check "FILE_ID.DIZ names the program and version" "$([[ "$(head -1 "$diz")" == "DITDAHS $version "* ]] && echo ok || echo no)"

checks_ended "zip"
