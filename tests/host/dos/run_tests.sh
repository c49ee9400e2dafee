#!/usr/bin/env bash
# DITDAHS.COM under DOSBox, one session a suite.
#   run_tests.sh SUITE DITDAHS.COM SCRPROBE.COM POSIX-DITDAHS WORK-FOLDER
# SUITE: tails   a table of command tails, each page and redirected report
#                byte for byte as the POSIX build's, with the same status
#        lists   VIP.CTL on another drive, hidden, system and read-only lists,
#                an invalid drive, paths over 129 characters
#        pages   a read-only PAGE.RA, a hidden one, a disk that fills mid-page
#        screen  the report on the text screen: glyphs and attribute 07h, a
#                long name wrapped and scrolled, the cursor after it
#        random  tails of any length up to 126 made of option prefixes, digits,
#                number marks and any bytes a batch line can carry, against the
#                POSIX build as in tails
#        memory  DITDAHS.COM started by SCRPROBE.COM with too little memory
#                left: one line on standard error says so, status 255; with
#                65 KB left, the longest name and the largest page a tail can
#                make
#        errors  causes on standard error end in CR LF
#        calls   what a typical run asks of DOS (DDFAULT.COM's trace)
#        faults  DDFAULT.COM failing each file service call of a run in turn,
#                over an old page on C: and a hidden one on a floppy
#        edges   command tails with a NUL or a lying length byte (RUNTAIL.COM),
#                a 78-character directory, a full disk, lost writes, drives,
#                names of one file (SAMEFILE.COM)
#        disks   DDFAULT.COM on a floppy image, failing each call in turn as a
#                disk fails, before DOS makes it and after (DDMODE=AFTER),
#                over a plain old page, a hidden and system one and none; each
#                try's disk then checked (fsck.fat -n) and given a normal run
#        cuts    the same with the power cut right after each call (DDCUT):
#                a DOSBox session for each try, ended at the cut
#        leftovers  what earlier runs left beside the page, as a cut in the
#                middle of a call leaves it too: an old page aside put back,
#                a leftover on a free cluster, one in use, many, and names
#                that are not the program's
#        drives  the drive map of a machine with one floppy drive (DDMAP)
#                back at A: after RA=B:\, however the run ends; a disk error
#                in the search for VIP.CTL
# The faults, edges, calls, disks, cuts, leftovers and drives suites take
# DDFAULT.COM, RUNTAIL.COM and SAMEFILE.COM from the variables DDFAULT_COM,
# RUNTAIL_COM and SAMEFILE_COM.
set -uo pipefail
export LC_ALL=C  # bytes, not characters
suite=$1
com=$(realpath "$2") probe=$(realpath "$3") reference=$(realpath "$4") work=$(realpath -m "$5")

for tool in dosbox mformat mcopy mattrib mdir mtype; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: install dosbox and mtools"
    exit 1
  fi
done

rm -rf "$work"
mkdir -p "$work/c/OUT" "$work/d" "$work/posix"
cp "$com" "$work/c/DITDAHS.COM"
cp "$probe" "$work/c/SCRPROBE.COM"
# The fault build and the tail starter, for the faults and edges suites.
[ -n "${DDFAULT_COM:-}" ] && cp "$DDFAULT_COM" "$work/c/DDFAULT.COM"
[ -n "${RUNTAIL_COM:-}" ] && cp "$RUNTAIL_COM" "$work/c/RUNTAIL.COM"
[ -n "${SAMEFILE_COM:-}" ] && cp "$SAMEFILE_COM" "$work/c/SAMEFILE.COM"
floppy="$work/floppy.img"
mounts=()
batch="$work/c/T.BAT"
: >"$batch"

passed=0
failed=0
check() {  # NAME OK|text
  if [ "$2" = ok ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $1: $2"
  fi
}

line() { printf '%s\r\n' "$1" >>"$batch"; }

# One run of DITDAHS.COM in the current DOS folder; its status goes to
# C:\OUT\Sn.TXT and, redirected, its report to C:\OUT\Rn.TXT. DOSBox opens a
# line's redirection before it looks at an IF, so the status is written after
# a jump.
case_count=0
dos_run() {  # TAIL (as DOS passes it; % doubled here) [PROGRAM]
  case_count=$((case_count + 1))
  local n=$case_count tail=${1//%/%%} program=${2:-C:\\DITDAHS.COM}
  line "${program}${tail} > C:\\OUT\\R$n.TXT"
  line "IF ERRORLEVEL 255 GOTO S${n}X255"
  line "IF ERRORLEVEL 1 GOTO S${n}X1"
  line "ECHO 0 > C:\\OUT\\S$n.TXT"
  line "GOTO S${n}END"
  line ":S${n}X255"
  line "ECHO 255 > C:\\OUT\\S$n.TXT"
  line "GOTO S${n}END"
  line ":S${n}X1"
  line "ECHO 1 > C:\\OUT\\S$n.TXT"
  line ":S${n}END"
}

session() {
  line "EXIT"
  {
    echo "[sdl]"
    echo "fullscreen=false"
    echo "[dosbox]"
    echo "memsize=16"
    echo "[cpu]"
    echo "core=normal"
    echo "cycles=max"
    echo "[mixer]"
    echo "nosound=true"
    echo "[speaker]"
    echo "pcspeaker=false"
    echo "[autoexec]"
    echo "mount c \"$work/c\""
    for m in "${mounts[@]}"; do echo "$m"; done
    echo "c:"
    echo "call T.BAT"
    echo "exit"
  } >"$work/dosbox.conf"
  (cd "$work" && HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 300 dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 </dev/null)
}

status_of() { tr -dc '0-9' <"$work/c/OUT/S$1.TXT" 2>/dev/null; }

# A report without what differs by host and hour: the directory line (with
# its outcome, when a long directory moved that to a line of its own) and the
# stamps.
normalised() {
  LC_ALL=C awk '/Reading RA Environment: / { skip = 1; next }
                skip && /^Not found\.  Using / { skip = 0; next }
                { skip = 0; print }' "$1" |
    LC_ALL=C sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2} on [0-9]{2}-[0-9]{2}-[0-9]{4}/STAMP/'
}

# The POSIX build on the same tail, in a folder of its own; RA as given.
posix_run() {  # N TAIL [RA]
  local folder="$work/posix/$1"
  mkdir -p "$folder"
  local args=()
  [ -n "$2" ] && args=("$2")
  (cd "$folder" && env -i ${3:+RA=$3} "$reference" "${args[@]}" >report 2>/dev/null
   echo $? >status)
}

same_file() {  # A B: both absent, or the same bytes
  if [ ! -e "$1" ] && [ ! -e "$2" ]; then echo ok; return; fi
  if [ -e "$1" ] && [ -e "$2" ] && cmp -s "$1" "$2"; then echo ok; return; fi
  echo "differ: $1 $2"
}

# A fresh 1.44 MB floppy image for drive A:, with FILE copied to NAME in each
# folder and each attribute given to the copy in the folder of its name:
#   floppy_with FILE NAME FOLDER:ATTRIBUTE ...
floppy_with() {
  local file=$1 name=$2
  shift 2
  rm -f "$floppy"
  mformat -C -i "$floppy" -f 1440 -v DITDAHS ::
  mounts+=("imgmount a \"$floppy\" -t floppy")
  local entry
  for entry in "$@"; do
    local folder=${entry%%:*} attribute=${entry#*:}
    mmd -i "$floppy" "::/$folder"
    mcopy -i "$floppy" "$file" "::/$folder/$name"
    [ -n "$attribute" ] && mattrib -i "$floppy" "$attribute" "::/$folder/$name"
  done
}

report_has() {  # N TEXT
  if grep -aqF -- "$2" "$work/c/OUT/R$1.TXT" 2>/dev/null; then echo ok; else
    echo "no \"$2\" in $(tr -d '\r' <"$work/c/OUT/R$1.TXT" 2>/dev/null | tail -3 | tr '\n' '|')"
  fi
}

is() { if [ "$1" = "$2" ]; then echo ok; else echo "\"$1\", not \"$2\""; fi; }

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

# Run N, in C:\FOLDER, against the POSIX build's run ID: the same status, the
# same page (or none) and the same redirected report.
compare_run() {  # NAME N FOLDER ID
  check "$1: status" "$(is "$(status_of "$2")" "$(cat "$work/posix/$4/status")")"
  check "$1: PAGE.RA" "$(same_file "$work/c/$3/PAGE.RA" "$work/posix/$4/PAGE.RA")"
  if diff -q <(normalised "$work/c/OUT/R$2.TXT") <(normalised "$work/posix/$4/report") \
    >/dev/null; then
    check "$1: report" ok
  else
    check "$1: report" "$(diff <(normalised "$work/c/OUT/R$2.TXT") \
      <(normalised "$work/posix/$4/report") | head -4 | tr '\n' '|')"
  fi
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
  check "the directory line" "$(report_has 1 'Reading RA Environment: Not found.  Using C:\T1\')"
}

run_lists() {
  mkdir -p "$work/d/RA" "$work/posix/list"
  printf 'MARY SMITH\r\njohn doe\r\n' >"$work/d/RA/VIP.CTL"
  cp "$work/d/RA/VIP.CTL" "$work/posix/list/VIP.CTL"
  mounts+=("mount d \"$work/d\"")
  # RA=D: is D:'s root, not its current folder, which holds a list of its own.
  cp "$work/d/RA/VIP.CTL" "$work/d/VIP.CTL"
  mkdir -p "$work/d/NODE"
  printf 'MARY SMITH\r\n' >"$work/d/NODE/VIP.CTL"
  floppy_with "$work/d/RA/VIP.CTL" VIP.CTL HIDDEN:+h SYSTEM:+s READONLY:+r
  local deep=""
  for _ in $(seq 13); do deep+='AAAAAAAA\'; done
  # (RA, what the VIP line ends in, status)
  local ras=("D:\\RA" "A:\\HIDDEN" "A:\\SYSTEM" "A:\\READONLY" "Q:\\" "C:\\${deep}AB\\"
             "C:\\${deep}A\\" "C:\\A+B" "C:\\NOWHERE\\" "D:")
  local failure=$'\x07 \xFE UNKNOWN ERROR!'
  local ends=("Found!  Added VIP Morse Code." "Not found." "Not found."
              "Found!  Added VIP Morse Code." "$failure" "$failure" "Not found." "$failure"
              "Not found." "Found!  Added VIP Morse Code.")
  local statuses=(0 0 0 0 1 1 0 1 0 0)
  local i
  line "CD D:\\NODE"
  for i in "${!ras[@]}"; do
    line "MD C:\\L$i"
    line "CD C:\\L$i"
    line "SET RA=${ras[$i]}"
    dos_run " /N=John Doe"
    line "CD C:\\"
  done
  line "SET RA="
  session
  posix_run vip " /N=John Doe" "$work/posix/list"
  for i in "${!ras[@]}"; do
    local n=$((i + 1)) name="RA=${ras[$i]}"
    check "$name: status" "$(is "$(status_of $n)" "${statuses[$i]}")"
    check "$name: VIP line" "$(report_has $n "Checking VIP.CTL for JOHN DOE: ${ends[$i]}")"
  done
  check "the directory line" "$(report_has 1 'Reading RA Environment: D:\RA\')"
  check "a drive alone: its root" "$(report_has ${#ras[@]} $'Reading RA Environment: D:\\\r')"
  check "a listed caller's page" "$(same_file "$work/c/L0/PAGE.RA" "$work/posix/vip/PAGE.RA")"
  check "a read-only list's page" "$(same_file "$work/c/L3/PAGE.RA" "$work/posix/vip/PAGE.RA")"
  check "no page after a failure" "$(same_file "$work/c/L4/PAGE.RA" "$work/none")"
}

# The attribute letters mtools shows for a file of the floppy.
attributes() { mattrib -i "$floppy" "$1" | sed 's/::.*//' | tr -d ' '; }

# A hidden page is replaced like any other. (DOSBox 0.74 does not set
# attributes, INT 21h AX=4301h, so that the new page is hidden too is not
# seen here.)
run_pages() {
  printf 'the old page\r\n' >"$work/old"
  floppy_with "$work/old" PAGE.RA READONLY:+r HIDDEN:+h FULL:
  # Fill the disk but for 4 KB: a long name's page (about 12 KB) cannot fit.
  local free
  free=$(mdir -i "$floppy" :: | sed -nE 's/^ *([0-9 ]+) bytes free.*/\1/p' | tr -d ' ')
  if ! [[ $free =~ ^[0-9]+$ ]] || [ "$free" -le 8192 ]; then
    check "the floppy's free space" "cannot read it"
    return
  fi
  head -c $((free - 4096)) /dev/zero >"$work/filler"
  mcopy -i "$floppy" "$work/filler" ::/FILLER
  local name
  name=$(printf 'H%.0s' $(seq 122))
  line "A:"
  line "CD \\READONLY"
  dos_run " /N=E"
  line "CD \\HIDDEN"
  dos_run " /N=E"
  line "CD \\FULL"
  dos_run " /N=$name"
  line "C:"
  session
  posix_run e " /N=E"
  check "read-only: status" "$(is "$(status_of 1)" 1)"
  check "read-only: failure line" "$(report_has 1 $'Creating PAGE.RA file: \x07 \xFE UNKNOWN ERROR!')"
  check "read-only: old page" "$(is "$(mtype -i "$floppy" ::/READONLY/PAGE.RA | tr -d '\r')" 'the old page')"
  check "read-only: nothing else" "$(is "$(mdir -i "$floppy" -b ::/READONLY | tr '\n' ' ')" "::/READONLY/PAGE.RA ")"
  check "read-only: still read-only" "$(is "$(attributes ::/READONLY/PAGE.RA)" "AR")"
  check "hidden: status" "$(is "$(status_of 2)" 0)"
  mcopy -n -i "$floppy" ::/HIDDEN/PAGE.RA "$work/hidden.ra"
  check "hidden: new page" "$(same_file "$work/hidden.ra" "$work/posix/e/PAGE.RA")"
  check "hidden: nothing else" "$(is "$(mdir -i "$floppy" -a -b ::/HIDDEN | tr '\n' ' ')" "::/HIDDEN/PAGE.RA ")"
  check "full disk: status" "$(is "$(status_of 3)" 1)"
  check "full disk: failure line" "$(report_has 3 $'Creating PAGE.RA file: \x07 \xFE UNKNOWN ERROR!')"
  check "full disk: old page" "$(is "$(mtype -i "$floppy" ::/FULL/PAGE.RA | tr -d '\r')" 'the old page')"
  check "full disk: nothing else" "$(is "$(mdir -i "$floppy" -a -b ::/FULL | tr '\n' ' ')" "::/FULL/PAGE.RA ")"
}

# Screen rows as text is drawn on 80 columns: each line of REPORT (CR LF
# lines) cut every 80 bytes, then the empty row the cursor stands on; the
# last 25, blank-filled, in hexadecimal, the time stamps as STAMP.
last_rows() {  # REPORT
  LC_ALL=C awk 'BEGIN { RS = "\r\n" }
                { if (length($0) == 0) print ""; else for (i = 1; i <= length($0); i += 80) print substr($0, i, 80) }
                END { print "" }' "$1" | tail -25 |
    while IFS= read -r row; do printf '%-80s' "$row" | od -An -v -tx1 | tr -d ' \n'; echo; done |
    stamps_masked
}

stamps_masked() {
  sed -E 's/(3[0-9]){2}3a(3[0-9]){2}3a(3[0-9]){2}206f6e20(3[0-9]){2}2d(3[0-9]){2}2d(3[0-9]){4}/STAMP/'
}

run_screen() {
  line "C:\\SCRPROBE.COM"
  line "COPY C:\\SCREEN.BIN C:\\OUT\\ESCAPE.BIN > NUL"
  # A 2,448-character name of a 126-byte tail: its lines wrap at column 80
  # and scroll the screen. (Its VIP line leaves no room for "Not found.",
  # which goes to a line of its own on the screen as in a file.)
  local long
  long="$(printf -- '-N=%.0s' $(seq 32))$(printf '!%.0s' $(seq 30))"
  printf '%s' "$long" >"$work/c/LONG.TXT"
  line "MD C:\\RA"  # a folder, so that no warning follows the report
  line "SET RA=\\RA"
  line "C:\\SCRPROBE.COM C:\\LONG.TXT"
  line "SET RA="
  posix_run wrap "$long" '\RA'
  session
  local dump="$work/c/OUT/ESCAPE.BIN"
  if [ ! -s "$dump" ]; then
    check "the screen was copied" "no SCREEN.BIN"
    return
  fi
  # Row by row: the glyphs, and every attribute.
  glyph_rows() { od -An -v -tx1 -w160 "$1" | awk '{ s = ""; for (i = 1; i <= NF; i += 2) s = s $i; print s }'; }
  cell_attributes() { od -An -v -tx1 -w160 "$1" | awk '{ for (i = 2; i <= NF; i += 2) print $i }' | sort -u | tr '\n' ' '; }
  local rows
  rows=$(glyph_rows "$dump")
  hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
  has_row() { if grep -q "^$(hex "$1")" <<<"$rows"; then echo ok; else echo "no row \"$1\""; fi; }
  check "banner" "$(has_row $'\xCC\xCD\x10DITDAHS')"
  # The tail ends at its carriage return; what comes before it is drawn.
  check "the name's escape drawn as a glyph" \
    "$(has_row $' \xFE Reading Username: ESC\x1B[2JCR  ')"
  check "done" "$(has_row $' \xFE Creating PAGE.RA file: Done!')"
  check "light grey on black throughout" "$(is "$(cell_attributes "$dump")" "07 ")"
  local wrapped="$work/c/SCREEN.BIN"
  if diff <(glyph_rows "$wrapped" | stamps_masked) <(last_rows "$work/posix/wrap/report") >/dev/null; then
    check "a long name: wrapped and scrolled as the report's last rows" ok
  else
    check "a long name: wrapped and scrolled as the report's last rows" \
      "$(diff <(glyph_rows "$wrapped" | stamps_masked) <(last_rows "$work/posix/wrap/report") | head -4 | cut -c1-60 | tr '\n' '|')"
  fi
  check "a long name: light grey on black throughout" "$(is "$(cell_attributes "$wrapped")" "07 ")"
  check "a long name: the cursor at the start of the last row" \
    "$(is "$(od -An -tu1 "$work/c/CURSOR.BIN" | tr -s ' ' | sed 's/^ //')" "24 0")"
}

# With less memory than the program asks of DOS (the whole 64 KB segment,
# counted from the program segment prefix), the run stops before anything
# else with one line on standard error and status 255; with more, it runs.
# The program uses only that segment however much DOS gives it, so with
# 65 KB left (64 KB and more once DOS has copied the environment) the
# longest name a command tail can make and the largest page page as on
# Linux, with a VIP.CTL that holds them after long entries. The largest page
# is the size the manual states.
run_memory() {
  local kilobytes=(48 63 70) statuses=(255 255 0) i
  for i in "${!kilobytes[@]}"; do
    line "MD C:\\M$i"
    line "CD C:\\M$i"
    dos_run " ${kilobytes[$i]}" C:\\SCRPROBE.COM
    line "CD C:\\"
  done
  # 126 bytes each (all DOS hands over): 41 overlapping prefixes make the
  # longest name, 2,583 characters; 34, 13 bytes of six elements and a tone
  # of nine characters on each TONE line make the largest page.
  local tails=("$(printf -- '-N=%.0s' $(seq 41))!!!"
               "$(printf -- '-N=%.0s' $(seq 34))!!!!!!!!!!!!!-P=4049.999")
  local cases=(LONGEST LARGEST) labels=("the longest name" "the largest page") names=()
  mkdir -p "$work/c/RA" "$work/posix/big-list"
  for i in "${!tails[@]}"; do
    printf '%s' "${tails[$i]}" >"$work/c/${cases[$i]}.TXT"
    posix_run "${cases[$i]}-name" "${tails[$i]}"
    names+=("$(sed -n '2s/^;Morse code page for name: //p' \
      "$work/posix/${cases[$i]}-name/PAGE.RA" | tr -d '\r')")
  done
  {
    for i in 1 2 3; do head -c 3000 /dev/zero | tr '\0' 'X'; printf '\r\n'; done
    printf '%s\r\n' "${names[0]:1}" "${names[1]}X" "${names[0],,}" "${names[1]}"
  } >"$work/c/RA/VIP.CTL"
  cp "$work/c/RA/VIP.CTL" "$work/posix/big-list/VIP.CTL"
  line "SET RA=C:\\RA"
  for i in "${!tails[@]}"; do
    line "MD C:\\${cases[$i]}"
    line "CD C:\\${cases[$i]}"
    dos_run " 65 C:\\${cases[$i]}.TXT" C:\\SCRPROBE.COM
    line "CD C:\\"
    posix_run "${cases[$i]}" "${tails[$i]}" "$work/posix/big-list"
  done
  line "SET RA="
  session
  local stop
  stop=$(printf 'DITDAHS.COM needs 64 KB of free memory.\r\n')
  for i in "${!kilobytes[@]}"; do
    local n=$((i + 1)) name="${kilobytes[$i]} KB free"
    check "$name: status" "$(is "$(status_of $n)" "${statuses[$i]}")"
    if [ "${statuses[$i]}" = 255 ]; then
      check "$name: the one line, on standard error" "$(is "$(cat "$work/c/M$i/ERR.TXT")" "$stop")"
      check "$name: nothing on standard output" "$(is "$(cat "$work/c/OUT/R$n.TXT")" "")"
      check "$name: no page" "$(same_file "$work/c/M$i/PAGE.RA" "$work/none")"
    else
      check "$name: the report" "$(report_has $n "DITDAHS Finished at")"
    fi
  done
  check "the longest name" "$(is "${#names[0]}" 2583)"
  for i in "${!tails[@]}"; do
    local n=$((${#kilobytes[@]} + i + 1))
    local name="${labels[$i]}, 65 KB free"
    check "$name: status" "$(is "$(status_of $n)" 0)"
    check "$name: a VIP's" "$(report_has $n "Found!  Added VIP Morse Code.")"
    check "$name: PAGE.RA" "$(same_file "$work/c/${cases[$i]}/PAGE.RA" "$work/posix/${cases[$i]}/PAGE.RA")"
    check "$name: nothing on standard error" "$(is "$(cat "$work/c/${cases[$i]}/ERR.TXT" 2>&1)" "")"
  done
  local manual stated
  manual="$(dirname "$(realpath "$0")")/../../../packaging/dos/DITDAHS.TXT.in"
  stated=$(tr -s '\r\n ' '   ' <"$manual" | grep -oE 'at most [0-9,]+ bytes' | head -1 | tr -dc '0-9')
  check "the largest page: as large as the manual says" \
    "$(is "$(stat -c %s "$work/c/LARGEST/PAGE.RA" 2>&1)" "$stated")"
}

# Causes on standard error, as SCRPROBE.COM catches them: each line ends in
# CR LF, so that the next starts at the first column.
run_errors() {
  line "MD C:\\ERRORS"
  line "CD C:\\ERRORS"
  line "SET RA=Q:\\"
  dos_run " 600" C:\\SCRPROBE.COM
  line "SET RA="
  session
  local err="$work/c/ERRORS/ERR.TXT"
  check "a failed run: status" "$(is "$(status_of 1)" 1)"
  check "its cause: one line" "$(is "$(grep -c '' "$err" 2>&1)" 1)"
  check "its cause: after the program's name" "$(is "$(head -c 9 "$err" 2>&1)" "ditdahs: ")"
  check "its cause: ended by CR LF" "$(is "$(tail -c 2 "$err" | od -An -tx1 | tr -d ' ')" 0d0a)"
  check "its cause: no other CR" "$(is "$(tr -cd '\r' <"$err" | wc -c)" 1)"
}

# What a typical run asks of DOS, as DDFAULT.COM traces its file services
# with no call failed: with RA unset, the current folder once, for the RA
# line and for the VIP.CTL path built on it. The date, asked once, is on
# both stamps, and it is the date of the day (DOSBox takes this machine's).
run_calls() {
  line "MD C:\\CALLS"
  line "CD C:\\CALLS"
  line "SET DDFAULT=0"
  dos_run " /N=John Doe" 'C:\DDFAULT.COM'
  line "SET DDFAULT="
  local today
  today=$(date +%m-%d-%Y)
  session
  local dates
  dates=$(tr -d '\r' <"$work/c/OUT/R1.TXT" | sed -nE 's/^.*(Fired up|Finished) at [0-9:]{8} on ([0-9-]{10})$/\2/p' |
    sort -u | tr '\n' ' ')
  check "a typical run: the day's date on both stamps" \
    "$(if [ "$dates" = "$today " ] || [ "$dates" = "$(date +%m-%d-%Y) " ]; then echo ok; else
         echo "the stamps' dates are \"$dates\", not $today"; fi)"
  check "a typical run: status" "$(is "$(status_of 1)" 0)"
  check "a typical run: the current folder asked once" \
    "$(is "$(tr -d '\r' <"$work/c/OUT/R1.TXT" | grep -c 'DDFAULT [0-9]* AX=4700 ')" 1)"
  check "a typical run: the list looked for there" \
    "$(is "$(tr -d '\r' <"$work/c/OUT/R1.TXT" | sed -nE 's/^.*DDFAULT [0-9]+ AX=4E00 .* (\S+)$/\1/p' | head -1)" \
      'C:\CALLS\VIP.CTL')"
  # The new page, made where no file has its name, is written and read back
  # through a handle that denies every other program, so that SHARE or a
  # network server refuses another node's delete of it.
  check "a typical run: the new page open to this run alone" \
    "$(is "$(tr -d '\r' <"$work/c/OUT/R1.TXT" | sed -nE 's/^.*DDFAULT [0-9]+ (AX=(5B00|3D12)) .* = AX=[0-9A-F]{4} .*\.NEW$/\1/p' | tr '\n' ' ')" \
      'AX=5B00 AX=3D12 ')"
}

# The DOS host's files, proven at every file service call. DDFAULT.COM fails
# the call that DDFAULT numbers; the runs go on, N = 1, 2, ..., until one
# gets through with no call left to fail. Each run pages a caller whom
# VIP.CTL lists, over an old PAGE.RA.

# The call DDFAULT.COM failed in run N, as its AX and the names it took;
# nothing when it failed none.
failed_call() {  # N
  tr -d '\r' <"$work/c/OUT/R$1.TXT" |
    sed -nE 's/^.*DDFAULT [0-9]+ AX=([0-9A-F]{4}) .*[=,] FAILED ?(.*)$/\1 \2/p' | head -1
}

report_lacks() {  # N TEXT
  if grep -aqF -- "$2" "$work/c/OUT/R$1.TXT" 2>/dev/null; then echo "\"$2\" in the report"; else
    echo ok
  fi
}

# FOLDER (of this machine) holds PAGE.RA alone, with the bytes of EXPECTED.
only_page() {  # FOLDER EXPECTED
  local names
  names=$(cd "$1" 2>/dev/null && ls -A | tr '\n' ' ')
  if [ "$names" != "PAGE.RA " ]; then echo "files: $names"; return; fi
  same_file "$1/PAGE.RA" "$2"
}

# Folder FOLDER of the floppy holds PAGE.RA alone, with the bytes of EXPECTED.
only_page_on_floppy() {  # FOLDER EXPECTED
  local names
  names=$(mdir -i "$floppy" -a -b "::/$1" 2>/dev/null | tr '\n' ' ')
  if [ "$names" != "::/$1/PAGE.RA " ]; then echo "files: $names"; return; fi
  rm -f "$work/copied"
  mcopy -n -i "$floppy" "::/$1/PAGE.RA" "$work/copied"
  same_file "$work/copied" "$2"
}

# What a failed call comes to, by the program's own rules: the fault build
# fails a call as one fails that met a disk error, and every such failure
# fails the run and leaves the old page, a search's and a drive map's too;
# but once the new page has its name it stays, and a failed delete of the
# old page, moved aside, leaves that to the next run ("placed").
outcome_of() {  # CALL (AX and names)
  case $1 in
    "4100 "*.OLD) echo placed ;;
    *) echo failure ;;
  esac
}

limit=40  # fault runs in each loop at the most
seen=""   # the calls the runs of a loop failed

run_faults() {
  local old="$work/old" n
  printf 'the old page\r\n' >"$old"
  mkdir -p "$work/c/RA" "$work/posix/list"
  printf 'MARY SMITH\r\njohn doe\r\n' >"$work/c/RA/VIP.CTL"
  cp "$work/c/RA/VIP.CTL" "$work/posix/list/VIP.CTL"
  posix_run vip " /N=John Doe" "$work/posix/list"
  posix_run plain " /N=John Doe" "$work/posix/nowhere"
  line "SET RA=C:\\RA"
  # On C: (a folder of this machine), each failed run is followed by a
  # normal run in the same folder, after a copy of what the failed one left.
  for n in $(seq $limit); do
    mkdir -p "$work/c/F$n"
    cp "$old" "$work/c/F$n/PAGE.RA"
    line "CD C:\\F$n"
    line "SET DDFAULT=$n"
    dos_run " /N=John Doe" 'C:\DDFAULT.COM'
    line "SET DDFAULT="
    line "MD C:\\K$n"
    line "COPY C:\\F$n\\*.* C:\\K$n > NUL"
    dos_run " /N=John Doe"
  done
  # On a floppy, over a hidden page, looked at once the session is over.
  local folders=()
  for n in $(seq $limit); do folders+=("H$n:+h"); done
  floppy_with "$old" PAGE.RA "${folders[@]}"
  line "A:"
  for n in $(seq $limit); do
    line "CD \\H$n"
    line "SET DDFAULT=$n"
    dos_run " /N=John Doe" 'C:\DDFAULT.COM'
  done
  line "SET DDFAULT="
  line "C:"
  line "SET RA="
  session

  check_fault_runs C 1 2 page_on_c after_on_c 440E 4700 4E00 3D00 3F00 3E00 4300 5B00 3600 4000 \
    6800 4200 5600 4100
  # DOSBox 0.74 takes AX=4301h (set attributes) and changes nothing, so that
  # a good run gives the new page the old one's hidden attribute cannot be
  # seen here. What is seen: after each failure the old page's own entry,
  # still hidden, is back under its name, and nothing else is there; after a
  # failed delete of it, moved aside, it is there still hidden.
  check_fault_runs A $((2 * limit + 1)) 1 page_on_a after_on_a 4301 4100
}

# The page of fault run N: on C:, as the copy made right after it shows it.
page_on_c() { only_page "$work/c/K$1" "$2"; }  # N EXPECTED
page_on_a() { only_page_on_floppy "H$1" "$2"; }
# The new page and the old one aside, alone.
placed_on_c() { only_page_and_aside "$work/c/K$1"; }  # N
placed_on_a() {  # N
  rm -rf "$work/placed"
  mkdir -p "$work/placed"
  mcopy -n -i "$floppy" "::/H$1/*.*" "$work/placed/" 2>/dev/null
  only_page_and_aside "$work/placed"
}

# FOLDER holds the new page as PAGE.RA and the old one under a name of the
# program's own, and nothing else.
only_page_and_aside() {  # FOLDER
  local names
  names=$(cd "$1" 2>/dev/null && ls -A | tr '\n' ' ')
  if ! [[ $names =~ ^PAGE\.RA\ ~DD[0-9A-F]{5}\.OLD\ $ ]]; then echo "files: $names"; return; fi
  if ! cmp -s "$1/PAGE.RA" "$work/posix/vip/PAGE.RA"; then echo "PAGE.RA is not the new page"; return; fi
  same_file "$1/${names:8:12}" "$work/old"
}

# On C:, the normal run that followed fault run N (case K) in its folder.
after_on_c() {  # NAME N K OUTCOME CALL
  check "$1: then a normal run: status" "$(is "$(status_of $(($3 + 1)))" 0)"
  check "$1: then a normal run: page" "$(only_page "$work/c/F$2" "$work/posix/vip/PAGE.RA")"
}

after_on_a() {  # NAME N K OUTCOME CALL
  [ "$4" = failure ] && check "$1: still hidden" "$(is "$(attributes "::/H$2/PAGE.RA")" AH)"
  [ "$4" = placed ] &&
    check "$1: the old page aside, still hidden" "$(is "$(attributes "::/H$2/${5#4100 }")" AH)"
}

# The fault runs of one loop, run N being case FIRST + (N - 1) * STEP: each
# that failed a call ends as outcome_of says, its page as PAGE shows it, with
# no handle left open, and AFTER checks what else; the runs come to one with
# no call left to fail, and among the calls failed is every SERVICE.
check_fault_runs() {  # DRIVE FIRST STEP PAGE AFTER SERVICE...
  local drive=$1 first=$2 step=$3 page=$4 after=$5 n k call outcome name clean=0 service
  shift 5
  seen=" "
  for n in $(seq $limit); do
    k=$((first + (n - 1) * step))
    call=$(failed_call $k)
    name="$drive: call $n ($call)"
    if [ -z "$call" ]; then
      clean=$n
      check "$drive: run $n, no call left to fail: status" "$(is "$(status_of $k)" 0)"
      check "$drive: run $n, no call left to fail: page" "$($page $n "$work/posix/vip/PAGE.RA")"
      break
    fi
    seen+="${call%% *} "
    outcome=$(outcome_of "$call")
    check "$name: no handle left open" "$(report_lacks $k 'DDFAULT LEFT OPEN')"
    check "$name: status" "$(is "$(status_of $k)" 1)"
    check "$name: the cause" "$(report_has $k $'\r\nditdahs: ')"
    if [ "$outcome" = failure ]; then
      check "$name: the old page alone" "$($page $n "$work/old")"
    else
      check "$name: the new page and the old one aside" "$(placed_on_${drive,,} $n)"
      check "$name: the cause says the new page is in place" \
        "$(report_has $k "(the new page PAGE.RA is in place; the next run deletes the old one)")"
    fi
    $after "$name" $n $k "$outcome" "$call"
  done
  check "$drive: a run with no call left to fail within $limit" "$(is $((clean > 0)) 1)"
  for service in "$@"; do
    if [[ $seen == *" $service "* ]]; then check "$drive: a failed $service" ok; else
      check "$drive: a failed $service" "never failed: not reached"
    fi
  done
}

# DOS's edges: what a program that starts this one, an emulator or a disk
# can hand it that no command line or ordinary disk does.
run_edges() {
  # Command tails as RUNTAIL.COM sets them at 80h (length byte, bytes), each
  # against the POSIX build with the tail it must come to.
  local lengths=("28" "FF" "06" "00")
  local bytes=(" /N=AB"$'\r'"XYZ"$'\r' " /N=JOHN DOE"$'\r' " /N=JOHN DOE"$'\r' " /N=X"$'\r')
  local meant=(" /N=AB" " /N=JOHN DOE" " /N=JO" "")
  local what=("a length past the carriage return" "length FFh" "a length short of the text"
              "length 0")
  local i hex
  for i in "${!lengths[@]}"; do
    hex=${lengths[$i]}$(printf '%s' "${bytes[$i]}" | od -An -v -tx1 | tr -d ' \n')
    line "MD C:\\E$i"
    line "CD C:\\E$i"
    dos_run " $hex" 'C:\RUNTAIL.COM'
    posix_run "e$i" "${meant[$i]}"
  done
  # A NUL in the name ("/N=A", 00h, "B"): keyed as a byte the code lacks, a
  # blank on the comment line, as 01h is but for that blank.
  line "MD C:\\NUL0"
  line "CD C:\\NUL0"
  dos_run " 07202F4E3D4100420D" 'C:\RUNTAIL.COM'
  posix_run nul $' /N=A\x01B'
  # The longest current directory DOSBox keeps, 78 characters (DOS promises
  # 64). DOSBox reaches no file by a path of more than 80 characters, so the
  # list there is not found and the page cannot be made: what shows is that
  # the whole directory is taken, and nothing more.
  local deep="" part
  for part in 1 2 3 4 5 6 7 8; do deep+='\DDDDDDDD'; done
  deep+='\EEEEEE'
  mkdir -p "$work/c/${deep//\\//}"
  line "CD C:$deep"
  dos_run " /N=John Doe"
  # A floppy with no byte free, over an old page: DOSBox takes writes that its
  # full disk cannot hold, puts them where no file owns them and reads them
  # back, so only the free space can tell.
  printf 'the old page\r\n' >"$work/old"
  floppy_with "$work/old" PAGE.RA FULL:
  printf 'john doe\r\n' >"$work/VIP.CTL"
  mcopy -i "$floppy" "$work/VIP.CTL" ::/VIP.CTL
  local free
  free=$(mdir -i "$floppy" :: | sed -nE 's/^ *([0-9 ]+) bytes free.*/\1/p' | tr -d ' ')
  head -c "$free" /dev/zero >"$work/filler"
  mcopy -i "$floppy" "$work/filler" ::/FILLER
  line "A:"
  line "CD \\FULL"
  dos_run " /N=John Doe"
  # A drive that loses writes: the page's read-back sees it.
  mkdir -p "$work/c/LOST"
  cp "$work/old" "$work/c/LOST/PAGE.RA"
  line "C:"
  line "CD C:\\LOST"
  line "SET DDWRITES=LOST"
  dos_run " /N=John Doe" 'C:\DDFAULT.COM'
  line "SET DDWRITES="
  # Drives: the floppy's, which exists, and B:, which DOSBox lacks (on a
  # machine with one floppy drive DOS would ask for its disk); the drive map
  # is read before either is touched.
  line "MD C:\\DRIVES"
  line "CD C:\\DRIVES"
  line "SET RA=A:\\"
  line "SET DDFAULT=0"
  dos_run " /N=John Doe" 'C:\DDFAULT.COM'
  line "SET DDFAULT="
  line "SET RA=B:\\"
  dos_run " /N=John Doe"
  line "SET RA="
  # Names of one file and of others, as the DOS host tells them apart.
  mkdir -p "$work/c/SAME"
  printf 'a\r\n' >"$work/c/SAME/A.TXT"
  printf 'b\r\n' >"$work/c/SAME/B.TXT"
  local others=("A.TXT" "a.txt" "C:\\SAME\\A.TXT" "..\\SAME\\A.TXT" ".\\A.TXT" "B.TXT" "NONE.TXT")
  local alike=(0 0 0 0 0 1 1)
  line "CD C:\\SAME"
  for i in "${!others[@]}"; do dos_run " A.TXT ${others[$i]}" 'C:\SAMEFILE.COM'; done
  session

  for i in "${!lengths[@]}"; do
    compare_run "${what[$i]}" $((i + 1)) "E$i" "e$i"
  done
  local n=$((${#lengths[@]} + 1))
  check "NUL in the name: status" "$(is "$(status_of $n)" 0)"
  sed '2s/\x01/ /' "$work/posix/nul/PAGE.RA" >"$work/nul.ra"
  check "NUL in the name: the page" "$(same_file "$work/c/NUL0/PAGE.RA" "$work/nul.ra")"
  n=$((n + 1))
  check "78-character directory: the directory line" \
    "$(report_has $n "Not found.  Using C:$deep\\"$'\r')"
  check "78-character directory: the list not reached" \
    "$(report_has $n "Checking VIP.CTL for JOHN DOE: Not found.")"
  check "78-character directory: status" "$(is "$(status_of $n)" 1)"
  local failure=$'Creating PAGE.RA file: \x07 \xFE UNKNOWN ERROR!'
  n=$((n + 1))
  check "no byte free: status" "$(is "$(status_of $n)" 1)"
  check "no byte free: failure line" "$(report_has $n "$failure")"
  check "no byte free: the old page alone" "$(only_page_on_floppy FULL "$work/old")"
  check "no byte free: nothing else on the disk, and still none free" \
    "$(is "$(mdir -i "$floppy" -a -b :: | tr '\n' ' ')$(mdir -i "$floppy" :: | grep -c ' 0 bytes free')" \
      "::/FULL/ ::/VIP.CTL ::/FILLER 1")"
  n=$((n + 1))
  check "lost writes: status" "$(is "$(status_of $n)" 1)"
  check "lost writes: failure line" "$(report_has $n $'\x07 \xFE UNKNOWN ERROR!')"
  check "lost writes: the old page alone" "$(only_page "$work/c/LOST" "$work/old")"
  n=$((n + 1))
  check "RA=A:\\: status" "$(is "$(status_of $n)" 0)"
  check "RA=A:\\: the list there" "$(report_has $n "Found!  Added VIP Morse Code.")"
  local trace
  trace=$(tr -d '\r' <"$work/c/OUT/R$n.TXT" |
    sed -nE 's/^.*DDFAULT [0-9]+ (AX=[0-9A-F]{4} BX=[0-9A-F]{4}).*= (CF )?AX=[0-9A-F]{4} ?(.*)$/\1 \3/p')
  check "RA=A:\\: the drive map first" "$(is "$(head -1 <<<"$trace")" "AX=440E BX=0001 ")"
  check "RA=A:\\: the drive map before the page" \
    "$(is "$(grep -B1 'AX=4E00 BX=0000 ~DD?????.\*' <<<"$trace" | head -1)" "AX=440E BX=0003 ")"
  n=$((n + 1))
  check "RA=B:\\: status" "$(is "$(status_of $n)" 1)"
  check "RA=B:\\: failure line" "$(report_has $n $'Checking VIP.CTL for JOHN DOE: \x07 \xFE UNKNOWN ERROR!')"
  for i in "${!others[@]}"; do
    n=$((n + 1))
    check "A.TXT and ${others[$i]}: one file or two" "$(is "$(status_of $n)" "${alike[$i]}")"
  done
}

# A fault try's disk: a 1.44 MB floppy image with VIP.CTL in \RA and, in
# \NODE, the old page as KIND has it: plain, hidden+system, or none.
fault_disk() {  # IMAGE KIND
  rm -f "$1"
  mformat -C -i "$1" -f 1440 -v DITDAHS ::
  mmd -i "$1" ::/RA ::/NODE
  mcopy -i "$1" "$work/VIP.CTL" ::/RA/VIP.CTL
  [ "$2" = none ] && return
  mcopy -i "$1" "$work/old" ::/NODE/PAGE.RA
  [ "$2" = hidden ] && mattrib -i "$1" +h +s ::/NODE/PAGE.RA
}

# fsck.fat finds nothing on IMAGE.
fsck_clean() {  # IMAGE
  local out status
  out=$(fsck.fat -n "$1" 2>&1)
  status=$?
  if [ $status -eq 0 ] && [ "$(grep -vc -e '^fsck.fat ' -e ' files, ' <<<"$out")" = 0 ]; then
    echo ok
  else
    echo "fsck.fat -n (status $status): $(grep -v -e '^fsck.fat ' <<<"$out" | head -4 | tr '\n' '|')"
  fi
}

# The files of \NODE on IMAGE, copied to FOLDER (hidden ones too); their
# names, one line.
node_files() {  # IMAGE FOLDER
  rm -rf "$2"
  mkdir -p "$2"
  mcopy -n -i "$1" "::/NODE/*" "$2/" 2>/dev/null
  (cd "$2" && ls -A | tr '\n' ' ')
}

# What a try left in \NODE: "old", "new" (the Linux build's page), "aside"
# (no PAGE.RA, the old page under a name of the program's own), or what is
# wrong.
page_state() {  # IMAGE
  local folder="$work/node" names aside
  names=$(node_files "$1" "$folder")
  aside=$(cd "$folder" && ls -A | grep -E '^~DD[0-9A-F]{5}\.OLD$' | head -1)
  if [ -e "$folder/PAGE.RA" ]; then
    if cmp -s "$folder/PAGE.RA" "$work/old"; then echo old; return; fi
    if cmp -s "$folder/PAGE.RA" "$work/posix/vip/PAGE.RA"; then echo new; return; fi
    echo "PAGE.RA neither the old page nor the new one (files: $names)"
  elif [ -n "$aside" ] && cmp -s "$folder/$aside" "$work/old"; then
    echo aside
  elif [ -z "$aside" ] && [ "$2" = none ]; then
    echo none
  else
    echo "no PAGE.RA (files: $names)"
  fi
}

# A batch of its own for the next session.
new_batch() {
  : >"$batch"
  case_count=0
  rm -f "$work/c/OUT/"*
}

# The normal run after the tries, on each try's disk, in one session.
normal_runs() {  # IMAGE...
  local image
  new_batch
  line "SET RA=A:\\RA"
  for image in "$@"; do
    line "imgmount a \"$image\" -t floppy"
    line "A:"
    line "CD \\NODE"
    dos_run " /N=John Doe"
    line "C:"
    line "imgmount -u a"
  done
  session
}

# The checks of the normal run (case K) on IMAGE after try NAME.
check_normal_run() {  # NAME K IMAGE
  check "$1: then a normal run: status" "$(is "$(status_of $2)" 0)"
  check "$1: then a normal run: PAGE.RA alone, the new page" \
    "$(is "$(node_files "$3" "$work/node")$(cmp -s "$work/node/PAGE.RA" "$work/posix/vip/PAGE.RA" && echo same)" "PAGE.RA same")"
  check "$1: then a normal run: the disk" "$(fsck_clean "$3")"
}

fault_setup() {
  command -v fsck.fat >/dev/null || { check "fsck.fat" "missing: install dosfstools"; return 1; }
  printf 'the old page\r\n' >"$work/old"
  printf 'MARY SMITH\r\njohn doe\r\n' >"$work/VIP.CTL"
  mkdir -p "$work/posix/list" "$work/images"
  cp "$work/VIP.CTL" "$work/posix/list/VIP.CTL"
  posix_run vip " /N=John Doe" "$work/posix/list"
}

# DDFAULT.COM, failing no call and so tracing each, run in one session over
# the old page on each floppy IMAGE in turn: trace K is in R<K>.TXT.
trace_runs() {  # IMAGE...
  local image
  new_batch
  line "SET RA=A:\\RA"
  line "SET DDFAULT=0"
  for image in "$@"; do
    line "imgmount a \"$image\" -t floppy"
    line "A:"
    line "CD \\NODE"
    dos_run " /N=John Doe" 'C:\DDFAULT.COM'
    line "C:"
    line "imgmount -u a"
  done
  line "SET DDFAULT="
  session
}

# How many file service calls a run over an old page of KIND makes.
calls_of_runs() {  # KIND...
  local kind i=0 images=()
  for kind in "$@"; do
    fault_disk "$work/images/count-$kind.img" "$kind"
    images+=("$work/images/count-$kind.img")
  done
  trace_runs "${images[@]}"
  for kind in "$@"; do
    i=$((i + 1))
    calls[$kind]=$(tr -d '\r' <"$work/c/OUT/R$i.TXT" | grep -ac '^.*DDFAULT [0-9]* AX=')
  done
}

declare -A calls

# A disk fault at each call in turn, before DOS makes it and after; each
# try on a disk of its own.
run_disks() {
  fault_setup || return
  local kinds=(plain hidden none) mode kind n k state image
  calls_of_runs "${kinds[@]}"
  for mode in BEFORE AFTER; do
    for kind in "${kinds[@]}"; do
      new_batch
      line "SET RA=A:\\RA"
      line "SET DDMODE=$mode"
      local tries=$((calls[$kind] + 1)) images=()
      for n in $(seq $tries); do
        image="$work/images/$mode-$kind-$n.img"
        images+=("$image")
        fault_disk "$image" "$kind"
        line "imgmount a \"$image\" -t floppy"
        line "A:"
        line "CD \\NODE"
        line "SET DDFAULT=$n"
        dos_run " /N=John Doe" 'C:\DDFAULT.COM'
        line "SET DDFAULT="
        line "C:"
        line "imgmount -u a"
      done
      line "SET DDMODE="
      session
      local outcomes=" " last=""
      for n in $(seq $tries); do
        image="$work/images/$mode-$kind-$n.img"
        local name="$mode, $kind page: call $n ($(failed_call $n))"
        state=$(page_state "$image" "$kind")
        outcomes+="$state "
        last=$(status_of $n)
        if [ $n -lt $tries ]; then
          check "$name: status" "$(is "$last" 1)"
          check "$name: the cause" "$(report_has $n $'\r\nditdahs: ')"
          check "$name: no handle left open" "$(report_lacks $n 'DDFAULT LEFT OPEN')"
          case $state in
            old | none) check "$name: the page" ok ;;
            new) check "$name: the new page, and standard error says so" \
                   "$(report_has $n "(the new page PAGE.RA is in place")" ;;
            *) check "$name: the page" "$state" ;;
          esac
        else
          check "$mode, $kind page: run $n, no call left to fail" \
            "$(is "$(failed_call $n)$last $state" "0 new")"
        fi
        check "$name: the disk" "$(fsck_clean "$image")"
      done
      normal_runs "${images[@]}"
      for n in $(seq $tries); do
        check_normal_run "$mode, $kind page: call $n" $n "$work/images/$mode-$kind-$n.img"
      done
      figure "$mode" "$kind" "$tries" "$outcomes"
      rm -f "${images[@]}"
    done
  done
}

# The tries of one mode and kind, for the record: how many, and what each
# left.
figure() {  # MODE KIND TRIES OUTCOMES
  local counts
  counts=$(tr ' ' '\n' <<<"$4" | grep -v '^$' | sort | uniq -c | awk '{ printf "%s %s, ", $1, $2 }')
  local over=("a plain old page" "a hidden and system old page" "no old page")
  case $2 in hidden) over=${over[1]} ;; none) over=${over[2]} ;; *) over=${over[0]} ;; esac
  echo "FIGURES $1, $over: $3 tries (the last gets through): ${counts%, }"
}

# One DOSBox session for the try that cuts the power after call N, on
# IMAGE, in FOLDER; ended once the fault build has written its cut line.
cut_session() {  # FOLDER IMAGE N
  local folder=$1 image=$2 n=$3
  rm -rf "$folder"
  mkdir -p "$folder/c/OUT"
  cp "$work/c/DDFAULT.COM" "$folder/c/"
  printf '%s\r\n' "imgmount a \"$image\" -t floppy" "SET RA=A:\\RA" "SET DDCUT=C:\\OUT\\CUT.TXT" \
    "SET DDFAULT=$n" "A:" "CD \\NODE" "C:\\DDFAULT.COM /N=John Doe > C:\\OUT\\R.TXT" "C:" \
    "EXIT" >"$folder/c/T.BAT"
  sed -e "s|mount c \".*\"|mount c \"$folder/c\"|" "$work/dosbox.conf" >"$folder/dosbox.conf"
  (cd "$folder" && HOME="$folder" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
     exec dosbox -conf "$folder/dosbox.conf" >"$folder/dosbox.log" 2>&1 </dev/null) &
  local pid=$! i
  for i in $(seq 600); do
    if [ -e "$folder/c/OUT/CUT.TXT" ]; then
      kill -9 $pid 2>/dev/null
      break
    fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  kill -9 $pid 2>/dev/null
  wait $pid 2>/dev/null
}

# The power cut right after each call in turn. DOSBox writes an image's
# sectors through a buffered file, and the last sector written stays in the
# buffer until the next sector is sought: a probe written at the cut and not
# read back is not in the image after DOSBox is killed. So the fault build
# reads its probe back, and each try checks that the probe is on the disk:
# then so is every sector DOS wrote before it.
run_cuts() {
  fault_setup || return
  local kinds=(plain hidden none) kind n state image
  calls_of_runs "${kinds[@]}"
  session_conf_only
  for kind in "${kinds[@]}"; do
    local tries=$((calls[$kind] + 1)) images=() outcomes=" "
    for n in $(seq $tries); do
      image="$work/images/cut-$kind-$n.img"
      images+=("$image")
      fault_disk "$image" "$kind"
    done
    # Two sessions at a time.
    for n in $(seq $tries); do
      cut_session "$work/cut/$kind-$n" "$work/images/cut-$kind-$n.img" $n &
      [ $((n % 2)) = 0 ] && wait
    done
    wait
    for n in $(seq $tries); do
      image="$work/images/cut-$kind-$n.img"
      local marker="$work/cut/$kind-$n/c/OUT/CUT.TXT" cut name
      cut=$(tr -d '\r' <"$marker" 2>/dev/null | head -1)
      name="cut, $kind page: after call $n (${cut#* AX=})"
      state=$(page_state "$image" "$kind")
      outcomes+="$state "
      if [ $n -lt $tries ]; then
        check "$name: cut there" "$(is "${cut%% AX=*}" "DDFAULT $n")"
        # The probe sector went to the disk after every write of the run.
        check "$name: the disk holds what DOS wrote" \
          "$(is "$(tail -c 512 "$image" | head -c $((14 + ${#cut})))" "DDFAULT PROBE $cut")"
        check "$name: the probe read back" "$(report_lacks_file "$marker" 'NOT READ BACK')"
        case $state in
          old | new | none) check "$name: the page" ok ;;
          aside) check "$name: no page only between the two renames" \
                   "$(grep -qE 'AX=5600 .* = AX=5600 PAGE.RA TO ~DD[0-9A-F]{5}\.OLD = CUT$' <<<"$cut" && echo ok || echo "cut at: $cut")" ;;
          *) check "$name: the page" "$state" ;;
        esac
      else
        check "cut, $kind page: run $n, no call left to cut" "$(is "$([ -e "$marker" ] && echo cut)$state" new)"
      fi
      check "$name: the disk" "$(fsck_clean "$image")"
    done
    normal_runs "${images[@]}"
    for n in $(seq $tries); do
      check_normal_run "cut, $kind page: after call $n" $n "$work/images/cut-$kind-$n.img"
    done
    figure cut "$kind" "$tries" "$outcomes"
    rm -f "${images[@]}"
  done
}

report_lacks_file() {  # FILE TEXT
  if grep -aqF -- "$2" "$1" 2>/dev/null; then echo "\"$2\" in $1"; else echo ok; fi
}

# The session's DOSBox configuration, written without a session.
session_conf_only() {
  local saved=("${mounts[@]}")
  mounts=()
  : >"$batch"
  line "EXIT"
  {
    echo "[sdl]"; echo "fullscreen=false"; echo "[dosbox]"; echo "memsize=16"; echo "[cpu]"
    echo "core=normal"; echo "cycles=max"; echo "[mixer]"; echo "nosound=true"; echo "[speaker]"
    echo "pcspeaker=false"; echo "[autoexec]"; echo "mount c \"$work/c\""; echo "c:"
    echo "call T.BAT"; echo "exit"
  } >"$work/dosbox.conf"
  mounts=("${saved[@]}")
}

# A machine with one floppy drive for A: and B: (DDMAP=A: its drive map
# starts at A:): RA=B:\ takes the drive as B:, and every run, whichever call
# fails, gives it back to A:; a disk error in the search for VIP.CTL fails
# the run.
run_drives() {
  mkdir -p "$work/b" "$work/c/NODE"
  printf 'john doe\r\n' >"$work/b/VIP.CTL"
  mounts+=("mount b \"$work/b\"")
  local n
  line "CD C:\\NODE"
  line "SET RA=B:\\"
  line "SET DDMAP=A"
  for n in $(seq 0 30); do
    line "SET DDFAULT=$n"
    dos_run " /N=John Doe" 'C:\DDFAULT.COM'
  done
  line "SET DDFAULT="
  line "SET DDMAP="
  # A disk error in the search for VIP.CTL: the search that answers 18.
  line "SET RA=C:\\RA"
  mkdir -p "$work/c/RA"
  printf 'john doe\r\n' >"$work/c/RA/VIP.CTL"
  line "SET DDFAULT=3"
  dos_run " /N=John Doe" 'C:\DDFAULT.COM'
  line "SET DDFAULT="
  line "SET RA="
  session
  local k clean=0
  check "one drive: a normal run: status" "$(is "$(status_of 1)" 0)"
  check "one drive: a normal run: the list on B:" "$(report_has 1 "Found!  Added VIP Morse Code.")"
  for n in $(seq 0 30); do
    k=$((n + 1))
    local maps call
    maps=$(tr -d '\r' <"$work/c/OUT/R$k.TXT" | sed -n 's/^DDFAULT MAP //p' | tr -d '\n')
    call=$(failed_call $k)
    if [ $n -gt 0 ] && [ -z "$call" ]; then
      clean=$n
      break
    fi
    # Taken as B: at the first look at B:, unless that failed first.
    if [[ $maps == B* ]]; then
      check "one drive: call $n ($call): the map back at A:" "$(is "${maps: -1}" A)"
    else
      check "one drive: call $n ($call): the map never left A:" "$(is "$maps" "")"
    fi
  done
  check "one drive: a run with no call left to fail" "$(is $((clean > 0)) 1)"
  n=$case_count
  check "a disk error in the search for VIP.CTL: the search" "$(is "$(failed_call $n)" '4E00 C:\RA\VIP.CTL')"
  check "a disk error in the search for VIP.CTL: status" "$(is "$(status_of $n)" 1)"
  # (The trace stands between the start of the VIP line and its end.)
  check "a disk error in the search for VIP.CTL: not \"Not found.\"" "$(report_lacks $n 'Not found.')"
  check "a disk error in the search for VIP.CTL: the failure" \
    "$(report_has $n $'\x07 \xFE UNKNOWN ERROR!')"
  check "a disk error in the search for VIP.CTL: the cause" \
    "$(report_has $n $'\r\nditdahs: Cannot search for C:\\RA\\VIP.CTL: Disk error\r\n')"
}

# Frees the clusters of file PATH on a 1.44 MB floppy IMAGE (its two FATs
# of 12-bit entries at bytes 512 and 5120), leaving its entry pointing at
# them: what a cut leaves when DOS wrote a directory entry before its chain.
free_chain() {  # IMAGE PATH
  local range cluster fat at word
  for range in $(mshowfat -i "$1" "$2" | grep -o '<[0-9-]*>' | tr -d '<>'); do
    for cluster in $(seq "${range%-*}" "${range#*-}"); do
      for fat in 512 5120; do
        at=$((fat + cluster * 3 / 2))
        word=$(od -An -tu2 -j $at -N 2 "$1" | tr -d ' ')
        word=$((cluster & 1 ? word & 0x000F : word & 0xF000))
        printf "$(printf '\\x%02x\\x%02x' $((word & 0xFF)) $((word >> 8)))" |
          dd of="$1" bs=1 seek=$at conv=notrunc status=none
      done
    done
  done
}

# A file of the floppy's \NODE with the bytes of FILE.
node_file() {  # IMAGE NAME FILE [ATTRIBUTES]
  mcopy -i "$1" "$3" "::/NODE/$2"
  [ -n "${4:-}" ] && mattrib -i "$1" $4 "::/NODE/$2"
  return 0
}

# The number of the first call of run K that the trace shows matching TEXT.
call_number() {  # K TEXT
  tr -d '\r' <"$work/c/OUT/R$1.TXT" | grep -a -- "$2" | head -1 | sed -nE 's/^.*DDFAULT ([0-9]+) .*$/\1/p'
}

# What earlier runs left in the folder of PAGE.RA, cleared before a run
# writes: each case on a disk of its own.
run_leftovers() {
  fault_setup || return
  printf 'half a pa' >"$work/half"
  head -c 600 /dev/zero | tr '\0' 'J' >"$work/junk"
  local images="$work/images" i
  # 1: no PAGE.RA, the old page aside: put back, even by a run that fails
  # once the leftovers are cleared (at its create).
  fault_disk "$images/aside.img" none
  node_file "$images/aside.img" "~DD0A1B2.OLD" "$work/old" "+h +s"
  node_file "$images/aside.img" "~DD0A1B2.NEW" "$work/half"
  # 2: a leftover whose entry points at clusters DOS has freed.
  fault_disk "$images/free.img" plain
  node_file "$images/free.img" "~DD0A1B3.NEW" "$work/junk"
  free_chain "$images/free.img" "::/NODE/~DD0A1B3.NEW"
  check "a leftover on free clusters: as fsck.fat sees it before" \
    "$(fsck_clean "$images/free.img" | grep -q 'free cluster' && echo ok || echo "not seen")"
  # 3: a leftover that another program has open: DOS refuses its delete.
  fault_disk "$images/inuse.img" plain
  node_file "$images/inuse.img" "~DD0A1B4.NEW" "$work/junk"
  # 4: more leftovers than one search takes, and two names that are not the
  # program's.
  fault_disk "$images/many.img" plain
  for i in 0 1 2 3 4 5 6 7 8 9 A B; do
    node_file "$images/many.img" "~DD000A$i.NEW" "$work/junk" "$([ $((16#$i % 3)) = 0 ] && echo +h)"
    node_file "$images/many.img" "~DD000B$i.OLD" "$work/old"
  done
  node_file "$images/many.img" "~DDXYZ12.NEW" "$work/junk"
  node_file "$images/many.img" "~DD01234.TXT" "$work/junk"
  # 5: the old page, moved aside, deleted by another run in the folder just
  # before this one deletes it: DOS answers that it is not there.
  fault_disk "$images/gone.img" plain
  # Which calls to fail in 1, 3 and 5: the trace of a run that fails none.
  cp "$images/aside.img" "$images/aside-count.img"
  cp "$images/inuse.img" "$images/inuse-count.img"
  cp "$images/gone.img" "$images/gone-count.img"
  trace_runs "$images/aside-count.img" "$images/inuse-count.img" "$images/gone-count.img"
  local create inuse gone
  create=$(call_number 1 ' AX=5B00 ')
  inuse=$(call_number 2 ' AX=4100 .* ~DD0A1B4.NEW$')
  gone=$(call_number 3 ' AX=4100 .* ~DD[0-9A-F]*.OLD$')
  check "the trace names the create and the deletes" "$(is "${create:+c}${inuse:+d}${gone:+d}" cdd)"
  new_batch
  line "SET RA=A:\\RA"
  local runs=("aside DDFAULT=$create" "free" "inuse DDERROR=5 DDFAULT=$inuse" "many"
              "gone DDMODE=AFTER DDERROR=2 DDFAULT=$gone")
  local run
  for run in "${runs[@]}"; do
    set -- $run
    line "imgmount a \"$images/$1.img\" -t floppy"
    line "A:"
    line "CD \\NODE"
    if [ $# -gt 1 ]; then
      shift
      for i in "$@"; do line "SET $i"; done
      dos_run " /N=John Doe" 'C:\DDFAULT.COM'
      for i in "$@"; do line "SET ${i%%=*}="; done
    else
      dos_run " /N=John Doe"
    fi
    line "C:"
    line "imgmount -u a"
  done
  session
  check "an old page aside, no PAGE.RA: a run that fails after it: status" "$(is "$(status_of 1)" 1)"
  check "an old page aside, no PAGE.RA: put back, and nothing else" \
    "$(is "$(node_files "$images/aside.img" "$work/node")$(cmp -s "$work/node/PAGE.RA" "$work/old" && echo old)" "PAGE.RA old")"
  check "an old page aside, no PAGE.RA: put back as it was, hidden and system" \
    "$(is "$(mattrib -i "$images/aside.img" ::/NODE/PAGE.RA | sed 's/::.*//' | tr -d ' ')" "ASH")"
  check "an old page aside: the disk" "$(fsck_clean "$images/aside.img")"
  check "a leftover on free clusters: status" "$(is "$(status_of 2)" 0)"
  check "a leftover on free clusters: PAGE.RA alone, the new page" \
    "$(is "$(node_files "$images/free.img" "$work/node")$(cmp -s "$work/node/PAGE.RA" "$work/posix/vip/PAGE.RA" && echo new)" "PAGE.RA new")"
  check "a leftover on free clusters: the disk" "$(fsck_clean "$images/free.img")"
  check "a leftover in use: status" "$(is "$(status_of 3)" 0)"
  check "a leftover in use: left, beside the new page" \
    "$(is "$(node_files "$images/inuse.img" "$work/node")$(cmp -s "$work/node/PAGE.RA" "$work/posix/vip/PAGE.RA" && echo new)" "PAGE.RA ~DD0A1B4.NEW new")"
  check "many leftovers: status" "$(is "$(status_of 4)" 0)"
  check "many leftovers: none left, the names not the program's kept" \
    "$(is "$(node_files "$images/many.img" "$work/node")$(cmp -s "$work/node/PAGE.RA" "$work/posix/vip/PAGE.RA" && echo new)" "PAGE.RA ~DD01234.TXT ~DDXYZ12.NEW new")"
  check "many leftovers: the disk" "$(fsck_clean "$images/many.img")"
  check "the old page aside gone before its delete: status" "$(is "$(status_of 5)" 0)"
  check "the old page aside gone before its delete: PAGE.RA alone, the new page" \
    "$(is "$(node_files "$images/gone.img" "$work/node")$(cmp -s "$work/node/PAGE.RA" "$work/posix/vip/PAGE.RA" && echo new)" "PAGE.RA new")"
}

case $suite in
  edges) run_edges ;;
  faults) run_faults ;;
  tails) run_tails ;;
  lists) run_lists ;;
  pages) run_pages ;;
  screen) run_screen ;;
  random) run_random ;;
  memory) run_memory ;;
  errors) run_errors ;;
  calls) run_calls ;;
  disks) run_disks ;;
  cuts) run_cuts ;;
  drives) run_drives ;;
  leftovers) run_leftovers ;;
  *) echo "unknown suite $suite"; exit 2 ;;
esac
echo "$suite: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
