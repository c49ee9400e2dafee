#!/usr/bin/env bash
# nodes: two nodes in one folder without SHARE, as a multitasker runs them:
# DDFAULT.COM (node A, paging JOHN DOE) runs node B (paging MARY SMITH, a
# batch through the command processor) before its own N-th call, for every
# N, on a 1.44 MB floppy (FAT12) and an 8 MB hard disk (FAT16), over an old
# page. The folder ends with A's page or B's; A's standard error and status
# say which; the disk is as clean as before; a later run leaves PAGE.RA
# alone.
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The hard disk's geometry, which DOSBox needs: the image is one volume
# from its first sector, with no partition table.
hdd_size="512,63,16,16"
hdd_sectors=$((63 * 16 * 16))

# A disk of TYPE with VIP.CTL in \RA and the old page in \NODE.
nodes_disk() {  # IMAGE TYPE
  rm -f "$1"
  if [ "$2" = hdd ]; then
    truncate -s $((hdd_sectors * 512)) "$1"
    mformat -i "$1" -t 16 -h 16 -s 63 -c 1 -v DITDAHS ::
  else
    mformat -C -i "$1" -f 1440 -v DITDAHS ::
  fi
  mmd -i "$1" ::/RA ::/NODE
  mcopy -i "$1" "$work/VIP.CTL" ::/RA/VIP.CTL
  mcopy -i "$1" "$work/old" ::/NODE/PAGE.RA
}

# The batch lines that mount a disk of TYPE, and its drive.
mount_disk() {  # IMAGE TYPE
  if [ "$2" = hdd ]; then
    line "imgmount d \"$1\" -t hdd -size $hdd_size"
    line "D:"
  else
    line "imgmount a \"$1\" -t floppy"
    line "A:"
  fi
}

unmount_disk() {  # TYPE
  line "C:"
  if [ "$1" = hdd ]; then line "imgmount -u d"; else line "imgmount -u a"; fi
}

# Which page PAGE.RA in \NODE is: A, B, or what else.
final_page() {  # IMAGE
  rm -f "$work/final"
  mcopy -n -i "$1" ::/NODE/PAGE.RA "$work/final" 2>/dev/null
  if cmp -s "$work/final" "$work/posix/vip/PAGE.RA"; then echo A
  elif cmp -s "$work/final" "$work/posix/nodeb/PAGE.RA"; then echo B
  elif [ -e "$work/final" ]; then echo "PAGE.RA neither A's page nor B's"
  else echo "no PAGE.RA"; fi
}

run_nodes() {
  fault_setup || return
  posix_run nodeb " /N=Mary Smith" "$work/posix/list"
  # Node B: the program again, without the second node, tracing nothing
  # failed, so that its standard error is in its report.
  printf '%s\r\n' "@ECHO OFF" "SET DDMODE=" "SET DDFAULT=0" \
    "C:\\DDFAULT.COM /N=Mary Smith > C:\\OUT\\B%1.TXT" >"$work/c/NODEB.BAT"
  local type n k tries image place a_status cause final
  for type in floppy hdd; do
    # How many calls node A makes alone.
    image="$work/images/$type-count.img"
    nodes_disk "$image" "$type"
    new_batch
    line "SET RA=$([ $type = hdd ] && echo D || echo A):\\RA"
    line "SET DDFAULT=0"
    mount_disk "$image" "$type"
    line "CD \\NODE"
    dos_run " /N=John Doe" 'C:\DDFAULT.COM'
    unmount_disk "$type"
    session
    tries=$(($(tr -d '\r' <"$work/c/OUT/R1.TXT" | grep -ac '^.*DDFAULT [0-9]* AX=') + 1))
    new_batch
    line "SET RA=$([ $type = hdd ] && echo D || echo A):\\RA"
    line "SET DDMODE=NODE"
    for n in $(seq "$tries"); do
      image="$work/images/$type-$n.img"
      nodes_disk "$image" "$type"
      mount_disk "$image" "$type"
      line "CD \\NODE"
      line "SET DDFAULT=$n"
      line "SET DDNODE=C:\\NODEB.BAT $n"
      dos_run " /N=John Doe" 'C:\DDFAULT.COM'
      unmount_disk "$type"
    done
    line "SET DDMODE="
    line "SET DDFAULT="
    line "SET DDNODE="
    session
    for n in $(seq "$tries"); do
      image="$work/images/$type-$n.img"
      k=$n
      local name="$type: node B before call $n"
      a_status=$(status_of "$k")
      final=$(final_page "$image")
      place=$(call_number "$k" ' AX=5600 .*\.NEW TO PAGE\.RA$')
      # (B's trace stands between its page's report line and "Done!".)
      if [ "$n" -lt "$tries" ]; then
        check "$name: node B ran" "$(report_has "$k" "DDFAULT NODE $n STATUS 0")"
        check "$name: node B paged" "$(grep -aq 'Done!' "$work/c/OUT/B$n.TXT" &&
          ! grep -aq 'UNKNOWN ERROR' "$work/c/OUT/B$n.TXT" && echo ok ||
          echo "B: $(tr -d '\r' <"$work/c/OUT/B$n.TXT" 2>/dev/null | grep -a '^ditdahs:' | head -1)")"
      fi
      check "$name: A's page or B's" "$(case $final in A | B) echo ok ;; *) echo "$final" ;; esac)"
      cause=$(tr -d '\r' <"$work/c/OUT/R$k.TXT" | grep -a '^ditdahs: ' | head -1)
      # A says its page went in when it ends well, or its cause says so; B
      # ran before that, unless it ran after A's page had the name (the last
      # try, past A's last call, runs no B).
      if [ "$a_status" = 0 ] || [[ $cause == *"(the new page PAGE.RA is in place"* ]]; then
        if [ -z "$place" ] || [ "$n" -le "$place" ] || [ "$n" = "$tries" ]; then
          check "$name: A says its page is in place: it is" "$(is "$final" A)"
        else
          check "$name: A's page went in before B ran: B's is there now" "$(is "$final" B)"
        fi
      else
        check "$name: A says it failed: B's page is there ($cause)" "$(is "$final" B)"
      fi
      check "$name: A's cause, when it fails" \
        "$([ "$a_status" = 0 ] || [ -n "$cause" ] && echo ok || echo "status $a_status, no cause")"
      check "$name: the disk" "$(fsck_clean "$image")"
      echo "FIGURES nodes $type: B before call $n: A status $a_status, final $final${cause:+, $cause}"
    done
    # A later run in each folder: PAGE.RA alone, whatever the two left.
    new_batch
    later
    line "SET RA=$([ $type = hdd ] && echo D || echo A):\\RA"
    for n in $(seq "$tries"); do
      mount_disk "$work/images/$type-$n.img" "$type"
      line "CD \\NODE"
      dos_run " /N=John Doe"
      unmount_disk "$type"
    done
    session
    for n in $(seq "$tries"); do
      check_normal_run "$type: node B before call $n" "$n" "$work/images/$type-$n.img"
    done
    rm -f "$work/images/$type-"*.img
  done
}

run_suite
