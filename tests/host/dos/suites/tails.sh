#!/usr/bin/env bash
# DITDAHS.COM against the POSIX build, byte for byte:
#   tails   a table of command tails, each page and redirected report the
#           same as the POSIX build's, with the same status
#   random  tails of any length up to 126 made of option prefixes, digits,
#           number marks and any bytes a batch line can carry, against the
#           POSIX build as in tails
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

run_random() {
  # The same tails every run. Left out: what a batch line cannot carry
  # (CR, LF, Ctrl-Z, NUL, % < > | and the double quote) and the tabs, bells
  # and trailing blanks that DOSBox's shell changes or drops.
  RANDOM=1994
  local pieces=("/N=" "-N=" "/S=" "-S=" "/P=" "-P=" "/" "-" " " "  " "=" "E" "D" "&H" "&O" "&"
                "." "!" "#" "@" "1" "2" "5" "9" "0" "15" "440.5" "1E3" "A" "z" "'" "," "?" "*"
                $'\x1B' $'\x90' $'\xFE' "+" ";" "[" "]" "(" ")")
  local tails=() i
  for i in $(seq 40); do
    local tail=" " limit=$((RANDOM % 127))
    while [ ${#tail} -lt "$limit" ]; do tail+=${pieces[$((RANDOM % ${#pieces[@]}))]}; done
    tail=${tail:0:$limit}
    tails+=("${tail%"${tail##*[! ]}"}")  # a batch line's trailing blanks do not reach the program
  done
  compare_tails "${tails[@]}"
}

# Each tail run by DITDAHS.COM and the POSIX build: the same status, the same
# page (or none) and the same redirected report.
compare_tails() {
  local i=0 tail
  for tail in "$@"; do
    i=$((i + 1))
    line "MD C:\\T$i"
    line "CD C:\\T$i"
    dos_run "$tail"
    line "CD C:\\"
    posix_run "$i" "$tail"
  done
  session
  i=0
  for tail in "$@"; do
    i=$((i + 1))
    compare_run "tail \"$tail\"" "$i" "T$i" "$i"
  done
}


run_tails() {
  local long
  long=" /N=$(printf 'THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG %.0s' 1 2 3)"
  long=${long:0:126}
  local tails=(
    "" " /N=JOHN DOE /S=20 /P=800" " -N=JOHN -S=20" " /n=john" " /N=A /N=B" " /N=A-N=B"
    " /N=" " /N= /S=20" "   /N=  LEADING" " /N=A  " " /S=4" " /S=51" " /S=5" " /S=50"
    " /S=FAST" " /S=1 5" " /S=18.75" " /S=37.5" " /S=12.5" " /P=30" " /P=44" " /P=45"
    " /P=4050" " /P=4051" " /P=/" " /P=440.5" " /P=440.123456" " /P=4 050" " /S=- 5"
    " /S=12.5%" " /S=20!" " /S=20#" " /S=20%" " /S=20&" " /S=12.5@" " /S=12.34567@"
    " /S=1E1%" " /S=70000%" " /S=3000000000&" " /S=&H14" " /S=&O24" " /S=&24" " /P=&H1F4"
    " /S=&H-14" " /S=&HFFFF" " /P=&H10000" " /P=&HFFFFFFFFF" " /S=1E1" " /S=2D1" " /S=12E"
    " /P=5E2" " /P=1E999" " /S=1e1" " /S=15E-0" " /P=1E-400" " /P=5 E 2"
    " /N=O'BRIEN" " /N=MARY-ANN" " /N=A.B, C?" " /N=1 2 3" $' /N=JOS\x90 \xE1\xFE' "$long"
    " /N=$(printf -- '-N=%.0s' $(seq 40))X"
  )
  compare_tails "${tails[@]}"
  check "the directory line" "$(report_has 1 "Reading RA Environment: Not found.  Using C:\\T1\\")"
}

run_suite
