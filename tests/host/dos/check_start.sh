#!/usr/bin/env bash
# check_start.sh DITDAHS.ELF DITDAHS.COM LLVM-OBJDUMP LLVM-NM: DITDAHS.COM
# starts with 8086 code, so that an 8086 or an 80286 can say why it stops:
# up to ditdahsStartOn386 no instruction that only a later processor has (no
# 0Fh opcode, no operand-size, address-size, FS or GS prefix, none of the
# 80186's new opcodes, no 32-bit register), no jump out of it but to its end,
# and each message it prints one line, written to standard error (INT 21h
# AH=40h, handle 2).
set -uo pipefail
export LC_ALL=C
elf=$1 com=$2 objdump=$3 nm=$4
# shellcheck source=tests/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../checks.sh"
address_of() { "$nm" "$elf" | awk -v name="$1" '$3 == name { print $1 }'; }
begin=$((16#$(address_of _start))) end=$((16#$(address_of ditdahsStartOn386)))
check "the start at 100h, first in the file" "$([ "$begin" -eq $((0x100)) ] && echo ok || echo "at $begin")"
check "8086 code before the 386 code" "$([ "$end" -gt "$begin" ] && echo ok || echo "none")"

listing=$("$objdump" -d --triple=i386-unknown-unknown-code16 --start-address="$begin" \
  --stop-address="$end" "$elf" | grep -E '^ +[0-9a-f]+:')
# One line an instruction: its address, its bytes, its text.
instructions=$(awk -F'\t' '{ split($1, a, ":"); gsub(/ /, "", a[1]); bytes = a[2]
                             gsub(/^ +| +$/, "", bytes); text = $2 " " $3
                             print a[1] "|" bytes "|" text }' <<<"$listing")
while IFS='|' read -r at bytes text; do
  read -ra byte <<<"$bytes"
  i=0
  while [[ ${byte[$i]:-} =~ ^(26|2e|36|3e|f0|f2|f3)$ ]]; do i=$((i + 1)); done
  opcode=${byte[$i]:-}
  if [[ $opcode =~ ^(0f|6[0-9a-f]|c0|c1|c8|c9)$ ]]; then
    check "8086 code at $at" "$bytes ($text) is for a later processor"
  elif [[ $text =~ %e[a-z][a-z]|%fs|%gs|%cr ]]; then
    check "8086 code at $at" "$text uses a 386's register"
  else
    check "8086 code at $at" ok
  fi
  if [[ $text =~ ^(j[a-z]+|call[a-z]*|loop[a-z]*)\ +0x([0-9a-f]+) ]]; then
    target=$((16#${BASH_REMATCH[2]}))
    check "the jump at $at stays in the 8086 code" \
      "$([ "$target" -ge "$begin" ] && [ "$target" -le "$end" ] && echo ok || echo "to $target")"
  fi
done <<<"$instructions"

# Each message is what DS:DX and CX give INT 21h AH=40h: one line, to handle 2.
hex() { od -An -tx1 -v | tr -s ' \n' '  ' | sed -E 's/^ //; s/ $//'; }
message_at() { dd if="$com" bs=1 skip=$(($1 - 0x100)) count="$2" 2>/dev/null | hex; }
messages=$(grep -oE 'movw[[:space:]]+\$[0-9]+, %(dx|cx)' <<<"$listing" | grep -oE '[0-9]+, %(dx|cx)' |
  awk -F', %' '$2 == "dx" { at = $1 } $2 == "cx" && at != "" { print at, $1; at = "" }' |
  while read -r at count; do message_at "$at" "$count"; echo; done | sort)
expected=$(for m in "DITDAHS.COM needs a 386 processor or later." \
  "DITDAHS.COM needs 64 KB of free memory."; do printf '%s\r\n' "$m" | hex; echo; done | sort)
check "its two messages, one line each" \
  "$([ "$messages" = "$expected" ] && echo ok || echo "$messages")"
# (The dollar signs are the immediates of the listing, not the shell's.)
# shellcheck disable=SC2016
check "written to standard error" \
  "$(grep -qE 'movw[[:space:]]+\$2, %bx' <<<"$listing" && grep -qE 'movb[[:space:]]+\$64, %ah' <<<"$listing" &&
     ! grep -qE 'movb[[:space:]]+\$9, %ah' <<<"$listing" && echo ok || echo "not AH=40h to handle 2")"
# shellcheck disable=SC2016
check "status 255" "$(grep -qE 'movw[[:space:]]+\$19711, %ax' <<<"$listing" && echo ok || echo "no AX=4CFFh")"

checks_ended "start"
