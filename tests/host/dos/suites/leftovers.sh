#!/usr/bin/env bash
# leftovers: what earlier runs left beside the page, as a cut in the middle
# of a call leaves it too: an old page aside put back, a leftover on a free
# cluster, one in use, many, and names that are not the program's.
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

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
        printf '%b' "$(printf '\\x%02x\\x%02x' $((word & 0xFF)) $((word >> 8)))" |
          dd of="$1" bs=1 seek=$at conv=notrunc status=none
      done
    done
  done
}

# A file of the floppy's \NODE with the bytes of FILE.
node_file() {  # IMAGE NAME FILE [ATTRIBUTES]
  mcopy -i "$1" "$3" "::/NODE/$2"
  local attributes=()
  read -ra attributes <<<"${4:-}"
  [ ${#attributes[@]} -gt 0 ] && mattrib -i "$1" "${attributes[@]}" "::/NODE/$2"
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
  local folder="$work/images" i
  # 1: no PAGE.RA, the old page aside: put back, even by a run that fails
  # once the leftovers are cleared (at its create).
  fault_disk "$folder/aside.img" none
  node_file "$folder/aside.img" "~DD0A1B2.OLD" "$work/old" "+h +s"
  node_file "$folder/aside.img" "~DD0A1B2.NEW" "$work/half"
  # 2: a leftover whose entry points at clusters DOS has freed.
  fault_disk "$folder/free.img" plain
  node_file "$folder/free.img" "~DD0A1B3.NEW" "$work/junk"
  free_chain "$folder/free.img" "::/NODE/~DD0A1B3.NEW"
  check "a leftover on free clusters: as fsck.fat sees it before" \
    "$(fsck_clean "$folder/free.img" | grep -q 'free cluster' && echo ok || echo "not seen")"
  # 3: a leftover that another program has open: DOS refuses its delete.
  fault_disk "$folder/inuse.img" plain
  node_file "$folder/inuse.img" "~DD0A1B4.NEW" "$work/junk"
  # 4: more leftovers than one search takes, and two names that are not the
  # program's.
  fault_disk "$folder/many.img" plain
  for i in 0 1 2 3 4 5 6 7 8 9 A B; do
    node_file "$folder/many.img" "~DD000A$i.NEW" "$work/junk" "$([ $((16#$i % 3)) = 0 ] && echo +h)"
    node_file "$folder/many.img" "~DD000B$i.OLD" "$work/old"
  done
  node_file "$folder/many.img" "~DDXYZ12.NEW" "$work/junk"
  node_file "$folder/many.img" "~DD01234.TXT" "$work/junk"
  # 5: the old page, moved aside, deleted by another run in the folder just
  # before this one deletes it: DOS answers that it is not there.
  fault_disk "$folder/gone.img" plain
  # Which calls to fail in 1, 3 and 5: the trace of a run that fails none.
  cp "$folder/aside.img" "$folder/aside-count.img"
  cp "$folder/inuse.img" "$folder/inuse-count.img"
  cp "$folder/gone.img" "$folder/gone-count.img"
  trace_runs "$folder/aside-count.img" "$folder/inuse-count.img" "$folder/gone-count.img"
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
    local words=()
    read -ra words <<<"$run"
    set -- "${words[@]}"
    line "imgmount a \"$folder/$1.img\" -t floppy"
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
    "$(is "$(node_files "$folder/aside.img" "$work/node")$(cmp -s "$work/node/PAGE.RA" "$work/old" && echo old)" "PAGE.RA old")"
  check "an old page aside, no PAGE.RA: put back as it was, hidden and system" \
    "$(is "$(mattrib -i "$folder/aside.img" ::/NODE/PAGE.RA | sed 's/::.*//' | tr -d ' ')" "ASH")"
  check "an old page aside: the disk" "$(fsck_clean "$folder/aside.img")"
  check "a leftover on free clusters: status" "$(is "$(status_of 2)" 0)"
  check "a leftover on free clusters: PAGE.RA alone, the new page" \
    "$(is "$(node_files "$folder/free.img" "$work/node")$(cmp -s "$work/node/PAGE.RA" "$work/posix/vip/PAGE.RA" && echo new)" "PAGE.RA new")"
  check "a leftover on free clusters: the disk" "$(fsck_clean "$folder/free.img")"
  check "a leftover in use: status" "$(is "$(status_of 3)" 0)"
  check "a leftover in use: left, beside the new page" \
    "$(is "$(node_files "$folder/inuse.img" "$work/node")$(cmp -s "$work/node/PAGE.RA" "$work/posix/vip/PAGE.RA" && echo new)" "PAGE.RA ~DD0A1B4.NEW new")"
  check "many leftovers: status" "$(is "$(status_of 4)" 0)"
  check "many leftovers: none left, the names not the program's kept" \
    "$(is "$(node_files "$folder/many.img" "$work/node")$(cmp -s "$work/node/PAGE.RA" "$work/posix/vip/PAGE.RA" && echo new)" "PAGE.RA ~DD01234.TXT ~DDXYZ12.NEW new")"
  check "many leftovers: the disk" "$(fsck_clean "$folder/many.img")"
  check "the old page aside gone before its delete: status" "$(is "$(status_of 5)" 0)"
  check "the old page aside gone before its delete: PAGE.RA alone, the new page" \
    "$(is "$(node_files "$folder/gone.img" "$work/node")$(cmp -s "$work/node/PAGE.RA" "$work/posix/vip/PAGE.RA" && echo new)" "PAGE.RA new")"
}

run_suite
