#!/usr/bin/env bash
# edges: command tails with a NUL or a lying length byte (RUNTAIL.COM), a
# 78-character directory, a full disk, lost writes, drives, names of one
# file (SAMEFILE.COM).
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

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
  local deep=""
  for _ in 1 2 3 4 5 6 7 8; do deep+='\DDDDDDDD'; done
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
  # A name DOS may not hold is no place at all: the lookup fails (status 255,
  # no trap in the probe), as a search for one does.
  local others=("A.TXT" "a.txt" "C:\\SAME\\A.TXT" "..\\SAME\\A.TXT" ".\\A.TXT" "B.TXT" "NONE.TXT"
                "A+B.TXT" "Q:\\A.TXT")
  local alike=(0 0 0 0 0 1 1 255 255)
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
  check "lost writes: the cause names the page" \
    "$(report_has $n $'\r\nditdahs: Cannot write PAGE.RA: the disk kept less of it\r\n')"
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

run_suite
