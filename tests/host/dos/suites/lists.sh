#!/usr/bin/env bash
# lists: VIP.CTL on another drive, hidden, system and read-only lists, an
# invalid drive, paths over 129 characters.
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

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
  for _ in $(seq 13); do deep+="AAAAAAAA\\"; done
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
  check "the directory line" "$(report_has 1 "Reading RA Environment: D:\\RA\\")"
  check "a drive alone: its root" "$(report_has ${#ras[@]} $'Reading RA Environment: D:\\\r')"
  check "a listed caller's page" "$(same_file "$work/c/L0/PAGE.RA" "$work/posix/vip/PAGE.RA")"
  check "a read-only list's page" "$(same_file "$work/c/L3/PAGE.RA" "$work/posix/vip/PAGE.RA")"
  check "no page after a failure" "$(same_file "$work/c/L4/PAGE.RA" "$work/none")"
}

run_suite
