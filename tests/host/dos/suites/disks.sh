#!/usr/bin/env bash
# DDFAULT.COM on floppy images, one try for each file service call of a run:
#   disks  failing each call in turn as a disk fails, before DOS makes it and
#          after (DDMODE=AFTER), over a plain old page, a hidden and system
#          one and none; each try's disk then checked (fsck.fat -n) and given
#          a normal run
#   cuts   the same with the power cut right after each call (DDCUT): a
#          DOSBox session for each try, ended at the cut
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# A disk fault at each call in turn, before DOS makes it and after; each
# try on a disk of its own.
run_disks() {
  fault_setup || return
  local kinds=(plain hidden none) mode kind n state image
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
        local name
        name="$mode, $kind page: call $n ($(failed_call "$n"))"
        state=$(page_state "$image" "$kind")
        outcomes+="$state "
        last=$(status_of "$n")
        if [ "$n" -lt $tries ]; then
          check "$name: status" "$(is "$last" 1)"
          check "$name: the cause" "$(report_has "$n" $'\r\nditdahs: ')"
          check "$name: no handle left open" "$(report_lacks "$n" 'DDFAULT LEFT OPEN')"
          case $state in
            old | none) check "$name: the page" ok ;;
            new) check "$name: the new page, and standard error says so" \
                   "$(report_has "$n" "(the new page PAGE.RA is in place")" ;;
            *) check "$name: the page" "$state" ;;
          esac
        else
          check "$mode, $kind page: run $n, no call left to fail" \
            "$(is "$(failed_call "$n")$last $state" "0 new")"
        fi
        check "$name: the disk" "$(fsck_clean "$image")"
      done
      normal_runs "${images[@]}"
      for n in $(seq $tries); do
        check_normal_run "$mode, $kind page: call $n" "$n" "$work/images/$mode-$kind-$n.img"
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
  local over="a plain old page"
  case $2 in hidden) over="a hidden and system old page" ;; none) over="no old page" ;; esac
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
      cut_session "$work/cut/$kind-$n" "$work/images/cut-$kind-$n.img" "$n" &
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
      if [ "$n" -lt $tries ]; then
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
      check_normal_run "cut, $kind page: after call $n" "$n" "$work/images/cut-$kind-$n.img"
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
  : >"$batch"
  line "EXIT"
  write_conf
}

run_suite
