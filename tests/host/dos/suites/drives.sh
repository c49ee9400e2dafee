#!/usr/bin/env bash
# drives: the drive map of a machine with one floppy drive (DDMAP) back at
# A: after RA=B:\, however the run ends; a disk error in the search for
# VIP.CTL.
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# A machine with one floppy drive for A: and B: (DDMAP=A: its drive map
# starts at A:): RA=B:\ takes the drive as B:, and every run, whichever call
# fails, gives it back to A:; a disk error in the search for VIP.CTL fails
# the run.
run_drives() {
  mkdir -p "$work/b" "$work/c/NODE"
  printf 'john doe\r\n' >"$work/b/VIP.CTL"
  mounts+=("mount b \"$work/b\"")
  # The runs at most: each finds what the failed ones before it left in the
  # folder, and those it may not take yet cost it calls too.
  local n last=50
  line "CD C:\\NODE"
  line "SET RA=B:\\"
  line "SET DDMAP=A"
  for n in $(seq 0 "$last"); do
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
  for n in $(seq 0 "$last"); do
    k=$((n + 1))
    local maps call
    maps=$(tr -d '\r' <"$work/c/OUT/R$k.TXT" | sed -n 's/^DDFAULT MAP //p' | tr -d '\n')
    call=$(failed_call $k)
    if [ "$n" -gt 0 ] && [ -z "$call" ]; then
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

run_suite
