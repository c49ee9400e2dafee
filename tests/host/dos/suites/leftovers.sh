#!/usr/bin/env bash
# leftovers: what earlier runs left beside the page, as a cut in the middle
# of a call leaves it too: an old page aside put back, a leftover on a free
# cluster, one in use, many, and names that are not the program's; and on a
# floppy whose clusters DOS shows as a kernel does, chains whole, freed,
# taken since and of the wrong length.
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The clusters of file PATH on IMAGE, in the order of its chain.
clusters_of() {  # IMAGE PATH
  local range
  for range in $(mshowfat -i "$1" "$2" | grep -o '<[0-9-]*>' | tr -d '<>'); do
    seq "${range%-*}" "${range#*-}"
  done
}

# Sets the entry of CLUSTER to VALUE in both FATs of a 1.44 MB floppy IMAGE
# (12-bit entries, at bytes 512 and 5120).
fat_entry() {  # IMAGE CLUSTER VALUE
  local fat at word
  for fat in 512 5120; do
    at=$((fat + $2 * 3 / 2))
    word=$(od -An -tu2 -j $at -N 2 "$1" | tr -d ' ')
    word=$(($2 & 1 ? (word & 0x000F) | $3 << 4 : (word & 0xF000) | $3))
    printf '%b' "$(printf '\\x%02x\\x%02x' $((word & 0xFF)) $((word >> 8)))" |
      dd of="$1" bs=1 seek=$at conv=notrunc status=none
  done
}

# Frees the clusters of file PATH on a 1.44 MB floppy IMAGE, leaving its
# entry pointing at them: what a cut leaves when DOS wrote a directory entry
# before its chain.
free_chain() {  # IMAGE PATH
  local cluster
  for cluster in $(clusters_of "$1" "$2"); do fat_entry "$1" "$cluster" 0; done
}

# Sets the start cluster in the directory entry of NAME on IMAGE (NAME as
# the entry holds it: eight characters and three, no dot).
entry_cluster() {  # IMAGE NAME CLUSTER
  local at
  at=$(grep -obUaF "$2" "$1" | head -1 | cut -d: -f1)
  printf '%b' "$(printf '\\x%02x\\x%02x' $(($3 & 0xFF)) $(($3 >> 8)))" |
    dd of="$1" bs=1 seek=$((at + 26)) conv=notrunc status=none
}

# A file of the floppy's \NODE with the bytes of FILE.
node_file() {  # IMAGE NAME FILE [ATTRIBUTES]
  mcopy -i "$1" "$3" "::/NODE/$2"
  local attributes=()
  read -ra attributes <<<"${4:-}"
  [ ${#attributes[@]} -gt 0 ] && mattrib -i "$1" "${attributes[@]}" "::/NODE/$2"
  return 0
}

# The digits a run names its files with at SECONDS from now (may be below
# 0): the low 20 bits of the BIOS's tick count, which DOSBox starts from this
# machine's local time of day.
digits_at() {  # SECONDS
  local h m s
  read -r h m s < <(date -d "@$(($(date +%s) + $1))" '+%H %M %S')
  local day=$((10#$h * 3600 + 10#$m * 60 + 10#$s))
  printf '%05X' $(((day * 1193182 / 65536) & 0xFFFFF))
}

# Whether report N names FILE as one that stays, for CHKDSK /F.
leaves() {  # N FILE
  report_has "$1" "ditdahs: $2 stays: it is not a page this program left on clusters of its own; let CHKDSK /F look at the disk"
}

# What fsck.fat -a makes of IMAGE (on a copy): NAME in \NODE keeps the bytes
# of FILE.
keeps_after_repair() {  # IMAGE NAME FILE
  cp "$1" "$work/repaired.img"
  fsck.fat -a "$work/repaired.img" >/dev/null 2>&1
  rm -f "$work/kept"
  mcopy -n -i "$work/repaired.img" "::/NODE/$2" "$work/kept" 2>/dev/null
  same_file "$work/kept" "$3"
}

# What fsck.fat -n finds of PAGE.RA in \NODE of IMAGE: "free" when its
# entry is on a free cluster, "shared" when it shares clusters with another
# file's, both, or "none".
page_findings() {  # IMAGE
  fsck.fat -n "$1" 2>&1 | awk '
    /share clusters/ && (a ~ /^\/NODE\/PAGE\.RA( |$)/ || b ~ /^\/NODE\/PAGE\.RA$/) { shared = 1 }
    /Contains a free cluster/ && b ~ /^\/NODE\/PAGE\.RA$/ { free = 1 }
    { a = b; b = $0 }
    END { print (free ? "free" : "") (shared ? "shared" : "") (free || shared ? "" : "none") }'
}

# \NODE of IMAGE: its names, then "new" when PAGE.RA is the new page.
node_and_page() {  # IMAGE
  node_files "$1" "$work/node"
  cmp -s "$work/node/PAGE.RA" "$work/posix/vip/PAGE.RA" && echo new
}

# The number of the last create (AX=5B00) of trace K: the run's new page,
# made once the leftovers are settled.
last_create() {  # K
  tr -d '\r' <"$work/c/OUT/R$1.TXT" | grep -a ' AX=5B00 ' | tail -1 |
    sed -nE 's/^.*DDFAULT ([0-9]+) .*$/\1/p'
}

# The disks of the cases that the clusters decide (run_leftovers' 11 to 22),
# in $folder, each with the digits $d of a run a quarter of an hour ago, and
# $e of one a minute before it: what DOS shows of a leftover's clusters, as
# a kernel gives them (DDDISK), and, where it tells, the bytes alone, as
# DOSBox leaves them. A page of one cluster ($work/small) is one that a
# kernel still reads whole once its chain is freed.
cluster_disks() {
  local longer shorter=() k
  posix_run small-page " /N=Al"
  cp "$work/posix/small-page/PAGE.RA" "$work/small"
  e=$(digits_at -960)
  # 11: no PAGE.RA, the old page aside, hidden and system, on its own whole
  # chain: put back, renamed.
  fault_disk "$folder/whole.img" none
  node_file "$folder/whole.img" "~DD$d.OLD" "$work/old" "+h +s"
  start=$(clusters_of "$folder/whole.img" "::/NODE/~DD$d.OLD" | head -1)
  # 12 and 13: a new page on a freed chain that a log has taken since, the
  # log longer than it and starting with a page of the same bytes.
  fault_disk "$folder/reused.img" plain
  node_file "$folder/reused.img" "~DD$d.NEW" "$work/old"
  free_chain "$folder/reused.img" "::/NODE/~DD$d.NEW"
  { cat "$work/old"; for k in $(seq 40); do printf 'CALLER %02d\r\n' "$k"; done; } >"$work/page-log"
  cp "$folder/reused.img" "$folder/reused-bytes.img"
  # 14 and 15: a new page of one cluster whose chain goes on to a second,
  # and one of two clusters whose chain ends at the first.
  fault_disk "$folder/chain.img" plain
  node_file "$folder/chain.img" "~DD$d.NEW" "$work/small"
  node_file "$folder/chain.img" "~DD$e.NEW" "$work/old"
  longer=$(clusters_of "$folder/chain.img" "::/NODE/~DD$d.NEW")
  mapfile -t shorter < <(clusters_of "$folder/chain.img" "::/NODE/~DD$e.NEW")
  fat_entry "$folder/chain.img" "$longer" 2000
  fat_entry "$folder/chain.img" 2000 4095
  fat_entry "$folder/chain.img" "${shorter[0]}" 4095
  fat_entry "$folder/chain.img" "${shorter[1]}" 0
  cp "$folder/chain.img" "$folder/chain-bytes.img"
  # 16 and 17: an empty new page with no cluster, and one whose entry names
  # the first cluster of VIP.CTL.
  fault_disk "$folder/empty.img" plain
  : >"$work/empty"
  node_file "$folder/empty.img" "~DD$d.NEW" "$work/empty"
  node_file "$folder/empty.img" "~DD$e.NEW" "$work/empty"
  entry_cluster "$folder/empty.img" "~DD${e}NEW" \
    "$(clusters_of "$folder/empty.img" ::/RA/VIP.CTL | head -1)"
  cp "$folder/empty.img" "$folder/empty-bytes.img"
  # 18 and 19: no PAGE.RA, the old page aside on a chain DOS freed, which
  # nothing has taken since: put back as a copy, on clusters of its own.
  fault_disk "$folder/copied.img" none
  node_file "$folder/copied.img" "~DD$d.OLD" "$work/small" "+h +s"
  free_chain "$folder/copied.img" "::/NODE/~DD$d.OLD"
  cp "$folder/copied.img" "$folder/copied-bytes.img"
  # 20: the same with a free cluster below the freed chain, which the copy
  # takes.
  fault_disk "$folder/holed.img" none
  node_file "$folder/holed.img" HOLE.TXT "$work/small"
  node_file "$folder/holed.img" "~DD$d.OLD" "$work/small" "+h +s"
  mdel -i "$folder/holed.img" ::/NODE/HOLE.TXT
  free_chain "$folder/holed.img" "::/NODE/~DD$d.OLD"
  # 21 and 22: the page and the old page aside on one chain, as a cut in
  # the middle of a copy back leaves them (the copy on the clusters it came
  # from): both look whole, and a delete of either frees the other's.
  fault_disk "$folder/shared.img" none
  node_file "$folder/shared.img" PAGE.RA "$work/small"
  node_file "$folder/shared.img" "~DD$d.OLD" "$work/small" "+h +s"
  free_chain "$folder/shared.img" "::/NODE/~DD$d.OLD"
  entry_cluster "$folder/shared.img" "~DD${d}OLD" \
    "$(clusters_of "$folder/shared.img" ::/NODE/PAGE.RA | head -1)"
  cp "$folder/shared.img" "$folder/shared-bytes.img"
}

# Whether trace N shows a call matching TEXT: "yes" or "no".
traced() {  # N TEXT
  if tr -d '\r' <"$work/c/OUT/R$1.TXT" | grep -aq -- "$2"; then echo yes; else echo no; fi
}

# Whether every absolute read (INT 25h) of trace N comes right after a disk
# reset (AH=0Dh), which writes out the sectors DOS holds in its buffers:
# "yes", "no", or "none" when it made none.
resets_first() {  # N
  tr -d '\r' <"$work/c/OUT/R$1.TXT" | awk '
    / INT25 / { reads++; if (last !~ / AX=0D00 /) late = 1 }
    /^DDFAULT [0-9]+ AX=/ { last = $0 }
    END { print reads ? (late ? "no" : "yes") : "none" }'
}

# Whether file PATH of IMAGE holds the bytes of FILE: "kept" or "lost".
kept_on() {  # IMAGE PATH FILE
  rm -f "$work/kept"
  mcopy -n -i "$1" "$2" "$work/kept" 2>/dev/null
  if cmp -s "$work/kept" "$3"; then echo kept; else echo lost; fi
}

# The checks of run_leftovers' 11 to 22.
check_cluster_disks() {
  local both
  both=$(printf '%s\n' "~DD$d.NEW" "~DD$e.NEW" | sort | tr '\n' ' ')
  check "an old page aside on its own chain: DOS shows its entry's start cluster" \
    "$(is "$(traced 11 " AX=1100 .* ~DD${d}OLD CLUSTER=$(printf %04X "$start")$")" yes)"
  check "an old page aside on its own chain: DOS's buffers written out before each sector read" \
    "$(is "$(resets_first 11)" yes)"
  check "an old page aside on its own chain: the boot sector and the FAT read through the BIOS" \
    "$(is "$(traced 11 ' CX=0001 = AX=0000 INT25 DX=0000 BIOS$')$(traced 11 ' CX=0002 = AX=0000 INT25 DX=0001 BIOS$')" yesyes)"
  check "an old page aside on its own chain, no PAGE.RA: renamed, hidden and system" \
    "$(is "$(status_of 11)$(kept_on "$folder/whole.img" ::/NODE/PAGE.RA "$work/old")$(traced 11 " AX=5600 .* ~DD$d.OLD TO PAGE.RA$")$(mattrib -i "$folder/whole.img" ::/NODE/PAGE.RA | sed 's/::.*//' | tr -d ' ')" 1keptyesASH)"
  check "an old page aside on its own chain: the disk" "$(fsck_clean "$folder/whole.img")"
  check "a freed chain a log took since: the leftover stays, the log keeps its bytes" \
    "$(is "$(status_of 12)$(node_and_page "$folder/reused.img")$(kept_on "$folder/reused.img" ::/NODE/CALLERS.LOG "$work/page-log")" "0CALLERS.LOG PAGE.RA ~DD$d.NEW newkept")"
  check "a freed chain a log took since: standard error names it for CHKDSK" "$(leaves 12 "~DD$d.NEW")"
  check "a freed chain a log took since: no cluster of the page shared" \
    "$(is "$(page_findings "$folder/reused.img")" none)"
  check "a freed chain a log took since, by the bytes alone: deleted, the log's clusters the page's" \
    "$(is "$(status_of 13)$(node_and_page "$folder/reused-bytes.img")$(kept_on "$folder/reused-bytes.img" ::/NODE/CALLERS.LOG "$work/page-log")$(page_findings "$folder/reused-bytes.img")" "0CALLERS.LOG PAGE.RA newlostshared")"
  check "chains longer and shorter than their sizes: both stay" \
    "$(is "$(status_of 14)$(node_and_page "$folder/chain.img")" "0PAGE.RA ${both}new")"
  check "chains longer and shorter than their sizes: standard error names both for CHKDSK" \
    "$(is "$(leaves 14 "~DD$d.NEW")$(leaves 14 "~DD$e.NEW")" okok)"
  check "a chain shorter than its size: the clusters decide, its bytes are not read" \
    "$(is "$(traced 14 " AX=3D20 .* ~DD$e.NEW$")" no)"
  check "chains longer and shorter than their sizes, by the bytes alone: the longer deleted" \
    "$(is "$(status_of 15)$(node_and_page "$folder/chain-bytes.img")" "0PAGE.RA ~DD$e.NEW new")"
  check "empty leftovers: the one with no cluster deleted, the one naming VIP.CTL's stays" \
    "$(is "$(status_of 16)$(node_and_page "$folder/empty.img")$(kept_on "$folder/empty.img" ::/RA/VIP.CTL "$work/VIP.CTL")" "0PAGE.RA ~DD$e.NEW newkept")"
  check "an empty leftover naming a cluster: standard error names it for CHKDSK" \
    "$(leaves 16 "~DD$e.NEW")"
  check "empty leftovers, by the bytes alone: both deleted, and VIP.CTL loses its cluster" \
    "$(is "$(status_of 17)$(node_and_page "$folder/empty-bytes.img")$(kept_on "$folder/empty-bytes.img" ::/RA/VIP.CTL "$work/VIP.CTL")" "0PAGE.RA newlost")"
  local image k
  for k in 18 20; do
    image=$folder/$([ $k = 18 ] && echo copied || echo holed).img
    check "an old page aside on a freed chain, no PAGE.RA ($k): put back alone" \
      "$(is "$(status_of $k)$(node_files "$image" "$work/node")$(cmp -s "$work/node/PAGE.RA" "$work/small" && echo old)" "1PAGE.RA old")"
    check "an old page aside on a freed chain ($k): copied, written, given its attributes, not renamed" \
      "$(is "$(traced $k ' AX=5B00 .* PAGE.RA$')$(traced $k ' AX=4000 .* CX=0103 = AX=0103$')$(traced $k ' AX=4301 .* CX=0026 .* PAGE.RA$')$(traced $k " AX=5600 .* ~DD$d.OLD TO ")" yesyesyesno)"
    check "an old page aside on a freed chain ($k): the disk" "$(fsck_clean "$image")"
  done
  check "an old page aside on a freed chain: copied again only where the copy took its cluster" \
    "$(is "$(traced 18 " AX=5B00 .* ~DD$d.NEW$")$(traced 20 " AX=5B00 .* ~DD$d.NEW$")" yesno)"
  check "an old page aside on a freed chain, by its bytes alone: renamed onto the free cluster" \
    "$(is "$(status_of 19)$(node_files "$folder/copied-bytes.img" "$work/node")$(page_findings "$folder/copied-bytes.img")" "1PAGE.RA free")"
  check "the page and an old page aside on one chain: the old page stays, the page is new" \
    "$(is "$(status_of 21)$(node_and_page "$folder/shared.img")$(page_findings "$folder/shared.img")" "0PAGE.RA ~DD$d.OLD newnone")"
  check "the page and an old page aside on one chain: standard error names it for CHKDSK" \
    "$(leaves 21 "~DD$d.OLD")"
  check "the page and an old page aside on one chain, by the bytes alone: its delete frees the page's" \
    "$(is "$(status_of 22)$(node_files "$folder/shared-bytes.img" "$work/node")$(page_findings "$folder/shared-bytes.img")" "0PAGE.RA free")"
}

# What earlier runs left in the folder of PAGE.RA, settled before a run
# writes, each case on a disk of its own: only a file shown to be a page the
# program left on clusters of its own, and no live run's, is removed or put
# back. Every own leftover here is a page as an earlier run wrote it.
run_leftovers() {
  fault_setup || return
  printf 'half a pa' >"$work/half"
  printf 'the old page\r\n' >"$work/foreign"
  head -c 600 /dev/zero | tr '\0' 'J' >"$work/junk"
  local folder="$work/images" i
  # The digits of what a run that ended a quarter of an hour ago left (any
  # fixed digits would be a live run's at one time of the day).
  local d e start
  d=$(digits_at -900)
  # 1: no PAGE.RA, the old page aside: put back, even by a run that fails
  # once the leftovers are settled (at its create); half a page stays.
  fault_disk "$folder/aside.img" none
  node_file "$folder/aside.img" "~DD$d.OLD" "$work/old" "+h +s"
  node_file "$folder/aside.img" "~DD$d.NEW" "$work/half"
  # 2: a leftover whose entry points at clusters DOS has freed: it stays.
  fault_disk "$folder/free.img" plain
  node_file "$folder/free.img" "~DD$d.NEW" "$work/junk"
  free_chain "$folder/free.img" "::/NODE/~DD$d.NEW"
  check "a leftover on free clusters: as fsck.fat sees it before" \
    "$(fsck_clean "$folder/free.img" | grep -q 'free cluster' && echo ok || echo "not seen")"
  # 3: a leftover that another program has open: DOS refuses its delete.
  fault_disk "$folder/inuse.img" plain
  node_file "$folder/inuse.img" "~DD$d.NEW" "$work/old"
  # 4: more leftovers than one search takes, and two names that are not the
  # program's.
  fault_disk "$folder/many.img" plain
  for i in 0 1 2 3 4 5 6 7 8 9 A B; do
    node_file "$folder/many.img" "~DD${d:0:3}A$i.NEW" "$work/old" "$([ $((16#$i % 3)) = 0 ] && echo +h)"
    node_file "$folder/many.img" "~DD${d:0:3}B$i.OLD" "$work/old"
  done
  node_file "$folder/many.img" "~DDXYZ12.NEW" "$work/junk"
  node_file "$folder/many.img" "~DD01234.TXT" "$work/junk"
  # 5: the old page, moved aside, deleted by another run in the folder just
  # before this one deletes it: DOS answers that it is not there.
  fault_disk "$folder/gone.img" plain
  # 6: no PAGE.RA, the old page aside, and a disk that does not say whether
  # PAGE.RA is there: every file stays and the run fails, the new page that
  # a search finds before the old one too.
  fault_disk "$folder/unknown.img" none
  node_file "$folder/unknown.img" "~DD$d.NEW" "$work/old"
  node_file "$folder/unknown.img" "~DD$d.OLD" "$work/old"
  # 7: no PAGE.RA, and a file aside under a name of the program's own that
  # is no page of its: it stays, and the run writes its page.
  fault_disk "$folder/foreign.img" none
  node_file "$folder/foreign.img" "~DD$d.OLD" "$work/foreign"
  # 8: a leftover whose freed cluster a program writing a log took: the log
  # keeps its bytes, and the new page takes clusters of its own.
  fault_disk "$folder/log.img" plain
  node_file "$folder/log.img" "~DD$d.NEW" "$work/old"
  free_chain "$folder/log.img" "::/NODE/~DD$d.NEW"
  printf 'CALLER ONE\r\nCALLER TWO\r\n' >"$work/log"
  # 11 to 22: what DOS shows of the clusters.
  cluster_disks
  # 25: a leftover whose sector cannot be read: it stays, and the page is
  # written. 26: the copy back of an old page on a freed chain fails at its
  # write: the copy goes, the old page stays, and the run fails.
  fault_disk "$folder/unread.img" plain
  node_file "$folder/unread.img" "~DD$d.NEW" "$work/old"
  cp "$folder/copied.img" "$folder/failed-copy.img"
  # Which calls to fail in 1, 3, 5, 6, 11 and 18 to 20: the trace of a run
  # that fails none.
  local name
  for name in aside inuse gone unknown copied-bytes whole copied holed unread; do
    cp "$folder/$name.img" "$folder/$name-count.img"
  done
  trace_runs "$folder/aside-count.img" "$folder/inuse-count.img" "$folder/gone-count.img" \
    "$folder/unknown-count.img" "$folder/copied-bytes-count.img" DDDISK=BIOS \
    "$folder/whole-count.img" "$folder/copied-count.img" "$folder/holed-count.img" \
    "$folder/unread-count.img"
  local create inuse gone look creates=() unread copying
  # The first read after the sweep opens the leftover, and the first write
  # after the copy back creates PAGE.RA.
  unread=$(tr -d '\r' <"$work/c/OUT/R9.TXT" | awk -v leaf="~DD$d.NEW" '
    / AX=3D20 / && index($0, leaf) { opened = 1 } opened && / AX=3F00 / { print $2; exit }')
  copying=$(tr -d '\r' <"$work/c/OUT/R7.TXT" | awk '
    / AX=5B00 .* PAGE\.RA$/ { created = 1 } created && / AX=4000 / { print $2; exit }')
  create=$(call_number 1 ' AX=5B00 ')
  inuse=$(call_number 2 " AX=4100 .* ~DD$d.NEW\$")
  gone=$(call_number 3 ' AX=4100 .* ~DD[0-9A-F]*.OLD$')
  look=$(call_number 4 ' AX=4300 .* PAGE.RA$')
  for i in 5 6 7 8; do creates+=("$(last_create $i)"); done
  check "the trace names the creates, the deletes and the look at the page" \
    "$(is "${create:+c}${inuse:+d}${gone:+d}${look:+l}${creates[0]:+c}${creates[1]:+c}${creates[2]:+c}${creates[3]:+c}${unread:+r}${copying:+w}" cddlccccrw)"
  # 23: the new page's rename into place refused, and then no clear answer
  # whether the old page, moved aside, is there: the new page stays beside
  # it, and a later run settles them. Which calls: a clean run's trace gives
  # the rename, a run that fails it gives the look at the old page after.
  fault_disk "$folder/undo.img" plain
  cp "$folder/undo.img" "$folder/undo-count.img"
  cp "$folder/undo.img" "$folder/undo-once.img"
  local rename aside
  trace_runs "$folder/undo-count.img"
  rename=$(call_number 1 ' AX=5600 .* ~DD[0-9A-F]*\.NEW TO PAGE\.RA$')
  trace_runs DDERROR=5 "DDFAULT=$rename" "$folder/undo-once.img"
  aside=$(tr -d '\r' <"$work/c/OUT/R1.TXT" | awk -v after="$rename" '
    match($0, /^DDFAULT [0-9]+ AX=4300 .*\.OLD$/) { n = $2 + 0; if (n > after && !seen) { print n; seen = 1 } }')
  check "the trace names the rename into place and the look at the old page after it" \
    "$(is "${rename:+r}${aside:+a}" ra)"
  # 9: a set of a run that may be live (its digits 30 seconds old) stays,
  # and one whose digits are ahead of the clock goes; a later run takes the
  # first.
  fault_disk "$folder/young.img" plain
  local young ahead
  young=$(digits_at -30)
  ahead=$(digits_at 600)
  node_file "$folder/young.img" "~DD$young.NEW" "$work/old"
  node_file "$folder/young.img" "~DD$young.OLD" "$work/old"
  node_file "$folder/young.img" "~DD$ahead.NEW" "$work/old"
  new_batch
  line "SET RA=A:\\RA"
  # (DDFAULT=0: the fault build failing no call, so that standard error is
  # in the report.)
  local runs=("aside DDFAULT=$create" "free DDFAULT=0" "inuse DDERROR=5 DDFAULT=$inuse" "many"
              "gone DDMODE=AFTER DDERROR=2 DDFAULT=$gone" "unknown DDFAULT=$look"
              "foreign DDFAULT=0" "log DDFAULT=0" "young" "young"
              "whole DDDISK=BIOS DDFAULT=${creates[1]}" "reused DDDISK=BIOS DDFAULT=0"
              "reused-bytes DDFAULT=0" "chain DDDISK=BIOS DDFAULT=0" "chain-bytes DDFAULT=0"
              "empty DDDISK=BIOS DDFAULT=0" "empty-bytes DDFAULT=0"
              "copied DDDISK=BIOS DDFAULT=${creates[2]}" "copied-bytes DDFAULT=${creates[0]}"
              "holed DDDISK=BIOS DDFAULT=${creates[3]}" "shared DDDISK=BIOS DDFAULT=0"
              "shared-bytes DDFAULT=0" "undo DDERROR=5 DDFAULT=$rename DDFAULT2=$aside" "undo"
              "unread DDDISK=BIOS DDFAULT=$unread" "failed-copy DDDISK=BIOS DDFAULT=$copying")
  local run
  for run in "${runs[@]}"; do
    local words=()
    read -ra words <<<"$run"
    set -- "${words[@]}"
    line "imgmount a \"$folder/$1.img\" -t floppy"
    line "A:"
    line "CD \\NODE"
    [ "$1" = log ] && line "TYPE C:\\LOG.TXT >> CALLERS.LOG"
    [[ $1 = reused* ]] && line "TYPE C:\\PAGELOG.TXT >> CALLERS.LOG"
    # The young set's second run is a later one, and so is the second run
    # after the refused rename.
    [ "$1" = young ] && [ "$case_count" = 9 ] && later
    [ "$1" = undo ] && [ $# = 1 ] && later
    local first=$case_count
    if [ $# -gt 1 ]; then
      shift
      for i in "$@"; do line "SET $i"; done
      dos_run " /N=John Doe" 'C:\DDFAULT.COM'
      for i in "$@"; do line "SET ${i%%=*}="; done
    else
      dos_run " /N=John Doe"
    fi
    # What the young set's first run left.
    [ "${words[0]}" = young ] && [ "$first" = 8 ] && line "MD C:\YOUNG" &&
      line "COPY A:\NODE\*.* C:\YOUNG > NUL"
    [ "${words[0]}" = undo ] && [ ${#words[@]} -gt 1 ] && line "MD C:\UNDO" &&
      line "COPY A:\NODE\*.* C:\UNDO > NUL"
    line "C:"
    line "imgmount -u a"
  done
  cp "$work/log" "$work/c/LOG.TXT"
  cp "$work/page-log" "$work/c/PAGELOG.TXT"
  session
  check "an old page aside, no PAGE.RA: a run that fails after it: status" "$(is "$(status_of 1)" 1)"
  check "an old page aside, no PAGE.RA: put back; half a page stays" \
    "$(is "$(node_files "$folder/aside.img" "$work/node")$(cmp -s "$work/node/PAGE.RA" "$work/old" && echo old)" "PAGE.RA ~DD$d.NEW old")"
  check "an old page aside, no PAGE.RA: put back as it was, hidden and system" \
    "$(is "$(mattrib -i "$folder/aside.img" ::/NODE/PAGE.RA | sed 's/::.*//' | tr -d ' ')" "ASH")"
  check "half a page: standard error names it for CHKDSK" "$(leaves 1 "~DD$d.NEW")"
  check "an old page aside: the disk" "$(fsck_clean "$folder/aside.img")"
  check "a leftover on free clusters: status" "$(is "$(status_of 2)" 0)"
  check "a leftover on free clusters: it stays, beside the new page" \
    "$(is "$(node_and_page "$folder/free.img")" "PAGE.RA ~DD$d.NEW new")"
  check "a leftover on free clusters: standard error names it for CHKDSK" "$(leaves 2 "~DD$d.NEW")"
  check "a leftover on free clusters: the page survives CHKDSK /F" \
    "$(keeps_after_repair "$folder/free.img" PAGE.RA "$work/posix/vip/PAGE.RA")"
  check "a leftover in use: status" "$(is "$(status_of 3)" 0)"
  check "a leftover in use: left, beside the new page" \
    "$(is "$(node_and_page "$folder/inuse.img")" "PAGE.RA ~DD$d.NEW new")"
  check "a leftover in use: no word of CHKDSK" "$(report_lacks 3 'CHKDSK')"
  check "many leftovers: status" "$(is "$(status_of 4)" 0)"
  check "many leftovers: none left, the names not the program's kept" \
    "$(is "$(node_and_page "$folder/many.img")" "PAGE.RA ~DD01234.TXT ~DDXYZ12.NEW new")"
  check "many leftovers: the disk" "$(fsck_clean "$folder/many.img")"
  check "the old page aside gone before its delete: status" "$(is "$(status_of 5)" 0)"
  check "the old page aside gone before its delete: PAGE.RA alone, the new page" \
    "$(is "$(node_and_page "$folder/gone.img")" "PAGE.RA new")"
  check "no clear answer for PAGE.RA: status" "$(is "$(status_of 6)" 1)"
  check "no clear answer for PAGE.RA: the cause" \
    "$(report_has 6 $'\r\nditdahs: Cannot look at PAGE.RA: Disk error\r\n')"
  check "no clear answer for PAGE.RA: every file stays" \
    "$(is "$(node_files "$folder/unknown.img" "$work/node")" "~DD$d.NEW ~DD$d.OLD ")"
  check "no page of the program's aside: status" "$(is "$(status_of 7)" 0)"
  check "no page of the program's aside: it stays, beside the new page" \
    "$(is "$(node_and_page "$folder/foreign.img")" "PAGE.RA ~DD$d.OLD new")"
  check "no page of the program's aside: standard error names it for CHKDSK" \
    "$(leaves 7 "~DD$d.OLD")"
  check "a log on a leftover's freed cluster: status" "$(is "$(status_of 8)" 0)"
  rm -f "$work/log-now"
  mcopy -n -i "$folder/log.img" ::/NODE/CALLERS.LOG "$work/log-now"
  check "a log on a leftover's freed cluster: the log keeps its bytes" \
    "$(same_file "$work/log-now" "$work/log")"
  check "a log on a leftover's freed cluster: the leftover stays, beside the new page" \
    "$(is "$(node_and_page "$folder/log.img")" "CALLERS.LOG PAGE.RA ~DD$d.NEW new")"
  check "a log on a leftover's freed cluster: no cluster of the page shared" \
    "$(is "$(page_findings "$folder/log.img")" none)"
  check "a log on a leftover's freed cluster: the page survives CHKDSK /F" \
    "$(keeps_after_repair "$folder/log.img" PAGE.RA "$work/posix/vip/PAGE.RA")"
  check "a live run's set and one ahead of the clock: status" "$(is "$(status_of 9)" 0)"
  check "a live run's set stays, and one ahead of the clock goes" \
    "$(is "$(names_in "$work/c/YOUNG")" "PAGE.RA ~DD$young.NEW ~DD$young.OLD ")"
  check "a live run's set: a later run takes it" "$(is "$(status_of 10)$(node_and_page "$folder/young.img")" "0PAGE.RA new")"
  check_cluster_disks
  local undone
  undone=$(names_in "$work/c/UNDO")
  check "the rename into place refused, the old page's answer unclear: status" \
    "$(is "$(status_of 23)" 1)"
  check "the rename into place refused, the old page's answer unclear: the new page stays beside it" \
    "$(if [[ $undone =~ ^~DD[0-9A-F]{5}\.NEW\ ~DD[0-9A-F]{5}\.OLD\ $ ]] &&
         [ "${undone:3:5}" = "${undone:16:5}" ] &&
         cmp -s "$work/c/UNDO/${undone:0:12}" "$work/posix/vip/PAGE.RA" &&
         cmp -s "$work/c/UNDO/${undone:13:12}" "$work/old"; then echo ok; else echo "files: $undone"; fi)"
  check "the rename into place refused: a later run ends with the new page alone" \
    "$(is "$(status_of 24)$(node_and_page "$folder/undo.img")" "0PAGE.RA new")"
  check "a leftover that cannot be read: it stays, and the page is written" \
    "$(is "$(status_of 25)$(node_and_page "$folder/unread.img")" "0PAGE.RA ~DD$d.NEW new")"
  check "a leftover that cannot be read: standard error names it for CHKDSK" "$(leaves 25 "~DD$d.NEW")"
  # (Nothing more is written, so that nothing takes the free cluster the old
  # page's entry names.)
  check "a copy back that fails at its write: the run fails, the copy goes, the old page stays" \
    "$(is "$(status_of 26)$(mdir -i "$folder/failed-copy.img" -a -b ::/NODE | tr '\n' ' ')" "1::/NODE/~DD$d.OLD ")"
  check "a copy back that fails at its write: the cause" "$(report_has 26 $'\r\nditdahs: Cannot write PAGE.RA: Disk error\r\n')"
  check "a copy back that fails at its write: no cluster shared" \
    "$(fsck.fat -n "$folder/failed-copy.img" 2>&1 | grep -q 'share clusters' && echo shared || echo ok)"
}

run_suite
