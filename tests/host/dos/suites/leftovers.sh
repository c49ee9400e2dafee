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

# \NODE of IMAGE: its names, then "new" when PAGE.RA is the new page.
node_and_page() {  # IMAGE
  node_files "$1" "$work/node"
  cmp -s "$work/node/PAGE.RA" "$work/posix/vip/PAGE.RA" && echo new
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
  local d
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
  # PAGE.RA is there: every file stays and the run fails.
  fault_disk "$folder/unknown.img" none
  node_file "$folder/unknown.img" "~DD$d.OLD" "$work/old"
  node_file "$folder/unknown.img" "~DD$d.NEW" "$work/old"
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
  # Which calls to fail in 1, 3, 5 and 6: the trace of a run that fails none.
  local name
  for name in aside inuse gone unknown; do cp "$folder/$name.img" "$folder/$name-count.img"; done
  trace_runs "$folder/aside-count.img" "$folder/inuse-count.img" "$folder/gone-count.img" \
    "$folder/unknown-count.img"
  local create inuse gone look
  create=$(call_number 1 ' AX=5B00 ')
  inuse=$(call_number 2 " AX=4100 .* ~DD$d.NEW\$")
  gone=$(call_number 3 ' AX=4100 .* ~DD[0-9A-F]*.OLD$')
  look=$(call_number 4 ' AX=4300 .* PAGE.RA$')
  check "the trace names the create, the deletes and the look at the page" \
    "$(is "${create:+c}${inuse:+d}${gone:+d}${look:+l}" cddl)"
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
              "foreign DDFAULT=0" "log DDFAULT=0" "young" "young")
  local run
  for run in "${runs[@]}"; do
    local words=()
    read -ra words <<<"$run"
    set -- "${words[@]}"
    line "imgmount a \"$folder/$1.img\" -t floppy"
    line "A:"
    line "CD \\NODE"
    [ "$1" = log ] && line "TYPE C:\\LOG.TXT >> CALLERS.LOG"
    # The young set's second run is a later one.
    [ "$1" = young ] && [ "$case_count" = 9 ] && later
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
    line "C:"
    line "imgmount -u a"
  done
  cp "$work/log" "$work/c/LOG.TXT"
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
    "$(fsck.fat -n "$folder/log.img" 2>&1 | grep -A1 'PAGE.RA' | grep -q 'share' && echo "shared" || echo ok)"
  check "a log on a leftover's freed cluster: the page survives CHKDSK /F" \
    "$(keeps_after_repair "$folder/log.img" PAGE.RA "$work/posix/vip/PAGE.RA")"
  check "a live run's set and one ahead of the clock: status" "$(is "$(status_of 9)" 0)"
  check "a live run's set stays, and one ahead of the clock goes" \
    "$(is "$(names_in "$work/c/YOUNG")" "PAGE.RA ~DD$young.NEW ~DD$young.OLD ")"
  check "a live run's set: a later run takes it" "$(is "$(status_of 10)$(node_and_page "$folder/young.img")" "0PAGE.RA new")"
}

run_suite
