#!/usr/bin/env bash
# check_no_x87.sh PROGRAM.ELF LLVM-OBJDUMP: the program's code holds no
# instruction of a math coprocessor (every x87 instruction is named f...,
# and wait), so that it runs on a 386SX or 486SX without one.
set -uo pipefail
export LC_ALL=C
elf=$1 objdump=$2
code=$("$objdump" -d --no-show-raw-insn --triple=i386-unknown-unknown-code16 "$elf" |
  grep -E '^ +[0-9a-f]+:')
if [ -z "$code" ]; then
  echo "FAILED: no code in $elf"
  exit 1
fi
x87=$(awk -F'\t' '$2 ~ /^(f[a-z0-9]*|wait)$/ || $2 ~ /^(f[a-z0-9]*|wait) / { print }' <<<"$code")
if [ -n "$x87" ]; then
  echo "FAILED: coprocessor instructions in $elf:"
  head -20 <<<"$x87"
  exit 1
fi
echo "no x87: $(wc -l <<<"$code") instructions, none for a coprocessor"
