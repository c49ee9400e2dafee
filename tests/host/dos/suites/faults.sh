#!/usr/bin/env bash
# faults: DDFAULT.COM failing each file service call of a run in turn, over
# an old page on C: and a hidden one on a floppy.
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The DOS host's files, proven at every file service call. DDFAULT.COM fails
# the call that DDFAULT numbers; the runs go on, N = 1, 2, ..., until one
# gets through with no call left to fail. Each run pages a caller whom
# VIP.CTL lists, over an old PAGE.RA.


# What a failed call comes to, by the program's own rules: the fault build
# fails a call as one fails that met a disk error, and every such failure
# fails the run and leaves the old page, a search's and a drive map's too;
# but once the new page has its name it stays, and a failed delete of the
# old page, moved aside, leaves that to a later run ("placed").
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
  old_page "$old"
  mkdir -p "$work/c/RA" "$work/posix/list"
  printf 'MARY SMITH\r\njohn doe\r\n' >"$work/c/RA/VIP.CTL"
  cp "$work/c/RA/VIP.CTL" "$work/posix/list/VIP.CTL"
  posix_run vip " /N=John Doe" "$work/posix/list"
  posix_run plain " /N=John Doe" "$work/posix/nowhere"
  line "SET RA=C:\\RA"
  # On C: (a folder of this machine), each failed run is followed by a
  # normal run in the same folder, after a copy of what the failed one left,
  # the clock moved on so that it is a later run.
  for n in $(seq $limit); do
    mkdir -p "$work/c/F$n"
    cp "$old" "$work/c/F$n/PAGE.RA"
    line "CD C:\\F$n"
    line "SET DDFAULT=$n"
    dos_run " /N=John Doe" 'C:\DDFAULT.COM'
    line "SET DDFAULT="
    line "MD C:\\K$n"
    line "COPY C:\\F$n\\*.* C:\\K$n > NUL"
    later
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
  names=$(names_in "$1")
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
      check "$drive: run $n, no call left to fail: page" "$($page "$n" "$work/posix/vip/PAGE.RA")"
      break
    fi
    seen+="${call%% *} "
    outcome=$(outcome_of "$call")
    check "$name: no handle left open" "$(report_lacks $k 'DDFAULT LEFT OPEN')"
    check "$name: status" "$(is "$(status_of $k)" 1)"
    check "$name: the cause" "$(report_has $k $'\r\nditdahs: ')"
    if [ "$outcome" = failure ]; then
      check "$name: the old page alone" "$($page "$n" "$work/old")"
    else
      check "$name: the new page and the old one aside" "$(placed_on_"${drive,,}" "$n")"
      check "$name: the cause says the new page is in place" \
        "$(report_has $k "(the new page PAGE.RA is in place; the old page stays beside it)")"
    fi
    $after "$name" "$n" $k "$outcome" "$call"
  done
  check "$drive: a run with no call left to fail within $limit" "$(is $((clean > 0)) 1)"
  for service in "$@"; do
    if [[ $seen == *" $service "* ]]; then check "$drive: a failed $service" ok; else
      check "$drive: a failed $service" "never failed: not reached"
    fi
  done
}

run_suite
