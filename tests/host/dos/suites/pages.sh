#!/usr/bin/env bash
# pages: a read-only PAGE.RA, a hidden one, a disk that fills mid-page.
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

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

run_suite
