# What every DOS suite shares: DITDAHS.COM under DOSBox, one session or more
# a suite, each case a line of a batch file. A suite's file sources this
# with its arguments, defines run_SUITE and ends with run_suite:
#   bash tests/host/dos/suites/FILE.sh SUITE DITDAHS.COM SCRPROBE.COM POSIX-DITDAHS WORK-FOLDER
# The suites that run the fault build, the tail starter, the name probe or
# the clock mover take DDFAULT.COM, RUNTAIL.COM, SAMEFILE.COM and CLOCK.COM
# from the variables DDFAULT_COM, RUNTAIL_COM, SAMEFILE_COM and CLOCK_COM.
# shellcheck shell=bash
set -uo pipefail
export LC_ALL=C  # bytes, not characters
suite=$1
# The source tree, for what a suite checks against it.
# shellcheck disable=SC2034
source_root=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../../..")
com=$(realpath "$2") probe=$(realpath "$3") reference=$(realpath "$4") work=$(realpath -m "$5")

for tool in dosbox mformat mcopy mattrib mdir mtype; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: install dosbox and mtools"
    exit 1
  fi
done

rm -rf "$work"
mkdir -p "$work/c/OUT" "$work/d" "$work/posix"
cp "$com" "$work/c/DITDAHS.COM"
cp "$probe" "$work/c/SCRPROBE.COM"
# The fault build and the tail starter, for the faults and edges suites.
[ -n "${DDFAULT_COM:-}" ] && cp "$DDFAULT_COM" "$work/c/DDFAULT.COM"
[ -n "${RUNTAIL_COM:-}" ] && cp "$RUNTAIL_COM" "$work/c/RUNTAIL.COM"
[ -n "${SAMEFILE_COM:-}" ] && cp "$SAMEFILE_COM" "$work/c/SAMEFILE.COM"
[ -n "${CLOCK_COM:-}" ] && cp "$CLOCK_COM" "$work/c/CLOCK.COM"
floppy="$work/floppy.img"
mounts=()
batch="$work/c/T.BAT"
: >"$batch"

# shellcheck source=tests/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../checks.sh"

line() { printf '%s\r\n' "$1" >>"$batch"; }

# The clock moved on past the two minutes in which a leftover may be a live
# run's: the runs after it are later ones.
later() { line "C:\\CLOCK.COM 180"; }

# An old page as an earlier run of the program wrote it, to FILE: the Linux
# build's page for another caller.
old_page() {  # FILE
  posix_run old-page " /N=Old Page"
  cp "$work/posix/old-page/PAGE.RA" "$1"
}

# One run of DITDAHS.COM in the current DOS folder; its status goes to
# C:\OUT\Sn.TXT and, redirected, its report to C:\OUT\Rn.TXT. DOSBox opens a
# line's redirection before it looks at an IF, so the status is written after
# a jump.
case_count=0
dos_run() {  # TAIL (as DOS passes it; % doubled here) [PROGRAM]
  case_count=$((case_count + 1))
  local n=$case_count tail=${1//%/%%} program=${2:-C:\\DITDAHS.COM}
  line "${program}${tail} > C:\\OUT\\R$n.TXT"
  line "IF ERRORLEVEL 255 GOTO S${n}X255"
  line "IF ERRORLEVEL 1 GOTO S${n}X1"
  line "ECHO 0 > C:\\OUT\\S$n.TXT"
  line "GOTO S${n}END"
  line ":S${n}X255"
  line "ECHO 255 > C:\\OUT\\S$n.TXT"
  line "GOTO S${n}END"
  line ":S${n}X1"
  line "ECHO 1 > C:\\OUT\\S$n.TXT"
  line ":S${n}END"
}

# The DOSBox configuration of a session: C: at the work folder's c, then
# each MOUNT line, then the batch.
write_conf() {  # MOUNT...
  {
    printf '%s\n' "[sdl]" "fullscreen=false" "[dosbox]" "memsize=16" "[cpu]" "core=normal" \
      "cycles=max" "[mixer]" "nosound=true" "[speaker]" "pcspeaker=false" "[autoexec]"
    echo "mount c \"$work/c\""
    printf '%s\n' "$@" "c:" "call T.BAT" "exit"
  } >"$work/dosbox.conf"
}

session() {
  line "EXIT"
  write_conf "${mounts[@]}"
  (cd "$work" && HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 300 dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 </dev/null)
}

status_of() { tr -dc '0-9' <"$work/c/OUT/S$1.TXT" 2>/dev/null; }

# A report without what differs by host and hour: the directory line (with
# its outcome, when a long directory moved that to a line of its own) and the
# stamps.
normalised() {
  LC_ALL=C awk '/Reading RA Environment: / { skip = 1; next }
                skip && /^Not found\.  Using / { skip = 0; next }
                { skip = 0; print }' "$1" |
    LC_ALL=C sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2} on [0-9]{2}-[0-9]{2}-[0-9]{4}/STAMP/'
}

# The POSIX build on the same tail, in a folder of its own; RA as given.
posix_run() {  # N TAIL [RA]
  local folder="$work/posix/$1"
  mkdir -p "$folder"
  local args=()
  [ -n "$2" ] && args=("$2")
  (cd "$folder" && env -i ${3:+RA=$3} "$reference" "${args[@]}" >report 2>/dev/null
   echo $? >status)
}

# The names in FOLDER of this machine, hidden ones too, in byte order, each
# followed by a blank; nothing when there is no such folder.
names_in() {  # FOLDER
  local names=()
  [ -d "$1" ] || return 0
  shopt -s nullglob dotglob
  names=("$1"/*)
  shopt -u nullglob dotglob
  [ ${#names[@]} -gt 0 ] && printf '%s ' "${names[@]##*/}"
  return 0
}

same_file() {  # A B: both absent, or the same bytes
  if [ ! -e "$1" ] && [ ! -e "$2" ]; then echo ok; return; fi
  if [ -e "$1" ] && [ -e "$2" ] && cmp -s "$1" "$2"; then echo ok; return; fi
  echo "differ: $1 $2"
}

# A fresh 1.44 MB floppy image for drive A:, with FILE copied to NAME in each
# folder and each attribute given to the copy in the folder of its name:
#   floppy_with FILE NAME FOLDER:ATTRIBUTE ...
floppy_with() {
  local file=$1 name=$2
  shift 2
  rm -f "$floppy"
  mformat -C -i "$floppy" -f 1440 -v DITDAHS ::
  mounts+=("imgmount a \"$floppy\" -t floppy")
  local entry
  for entry in "$@"; do
    local folder=${entry%%:*} attribute=${entry#*:}
    mmd -i "$floppy" "::/$folder"
    mcopy -i "$floppy" "$file" "::/$folder/$name"
    [ -n "$attribute" ] && mattrib -i "$floppy" "$attribute" "::/$folder/$name"
  done
}

report_has() {  # N TEXT
  if grep -aqF -- "$2" "$work/c/OUT/R$1.TXT" 2>/dev/null; then echo ok; else
    echo "no \"$2\" in $(tr -d '\r' <"$work/c/OUT/R$1.TXT" 2>/dev/null | tail -3 | tr '\n' '|')"
  fi
}


# Run N, in C:\FOLDER, against the POSIX build's run ID: the same status, the
# same page (or none) and the same redirected report.
compare_run() {  # NAME N FOLDER ID
  check "$1: status" "$(is "$(status_of "$2")" "$(cat "$work/posix/$4/status")")"
  check "$1: PAGE.RA" "$(same_file "$work/c/$3/PAGE.RA" "$work/posix/$4/PAGE.RA")"
  if diff -q <(normalised "$work/c/OUT/R$2.TXT") <(normalised "$work/posix/$4/report") \
    >/dev/null; then
    check "$1: report" ok
  else
    check "$1: report" "$(diff <(normalised "$work/c/OUT/R$2.TXT") \
      <(normalised "$work/posix/$4/report") | head -4 | tr '\n' '|')"
  fi
}

# The attribute letters mtools shows for a file of the floppy.
attributes() { mattrib -i "$floppy" "$1" | sed 's/::.*//' | tr -d ' '; }

# The call DDFAULT.COM failed in run N, as its AX and the names it took;
# nothing when it failed none.
failed_call() {  # N
  tr -d '\r' <"$work/c/OUT/R$1.TXT" |
    sed -nE 's/^.*DDFAULT [0-9]+ AX=([0-9A-F]{4}) .*[=,] FAILED ?(.*)$/\1 \2/p' | head -1
}

report_lacks() {  # N TEXT
  if grep -aqF -- "$2" "$work/c/OUT/R$1.TXT" 2>/dev/null; then echo "\"$2\" in the report"; else
    echo ok
  fi
}

# FOLDER (of this machine) holds PAGE.RA alone, with the bytes of EXPECTED.
only_page() {  # FOLDER EXPECTED
  local names
  names=$(names_in "$1")
  if [ "$names" != "PAGE.RA " ]; then echo "files: $names"; return; fi
  same_file "$1/PAGE.RA" "$2"
}

# Folder FOLDER of the floppy holds PAGE.RA alone, with the bytes of EXPECTED.
only_page_on_floppy() {  # FOLDER EXPECTED
  local names
  names=$(mdir -i "$floppy" -a -b "::/$1" 2>/dev/null | tr '\n' ' ')
  if [ "$names" != "::/$1/PAGE.RA " ]; then echo "files: $names"; return; fi
  rm -f "$work/copied"
  mcopy -n -i "$floppy" "::/$1/PAGE.RA" "$work/copied"
  same_file "$work/copied" "$2"
}

# A fault try's disk: a 1.44 MB floppy image with VIP.CTL in \RA and, in
# \NODE, the old page as KIND has it: plain, hidden+system, or none.
fault_disk() {  # IMAGE KIND
  rm -f "$1"
  mformat -C -i "$1" -f 1440 -v DITDAHS ::
  mmd -i "$1" ::/RA ::/NODE
  mcopy -i "$1" "$work/VIP.CTL" ::/RA/VIP.CTL
  [ "$2" = none ] && return
  mcopy -i "$1" "$work/old" ::/NODE/PAGE.RA
  [ "$2" = hidden ] && mattrib -i "$1" +h +s ::/NODE/PAGE.RA
}

# fsck.fat finds nothing on IMAGE.
fsck_clean() {  # IMAGE
  local out status
  out=$(fsck.fat -n "$1" 2>&1)
  status=$?
  if [ $status -eq 0 ] && [ "$(grep -vc -e '^fsck.fat ' -e ' files, ' <<<"$out")" = 0 ]; then
    echo ok
  else
    echo "fsck.fat -n (status $status): $(grep -v -e '^fsck.fat ' <<<"$out" | head -4 | tr '\n' '|')"
  fi
}

# The files of \NODE on IMAGE, copied to FOLDER (hidden ones too); their
# names, one line.
node_files() {  # IMAGE FOLDER
  rm -rf "$2"
  mkdir -p "$2"
  mcopy -n -i "$1" "::/NODE/*" "$2/" 2>/dev/null
  names_in "$2"
}

# What a try left in \NODE: "old", "new" (the Linux build's page), "aside"
# (no PAGE.RA, the old page under a name of the program's own), or what is
# wrong.
page_state() {  # IMAGE
  local folder="$work/node" names aside name
  names=$(node_files "$1" "$folder")
  aside=""
  for name in "$folder"/~DD?????.OLD; do
    [[ ${name##*/} =~ ^~DD[0-9A-F]{5}\.OLD$ ]] && aside=${name##*/} && break
  done
  if [ -e "$folder/PAGE.RA" ]; then
    if cmp -s "$folder/PAGE.RA" "$work/old"; then echo old; return; fi
    if cmp -s "$folder/PAGE.RA" "$work/posix/vip/PAGE.RA"; then echo new; return; fi
    echo "PAGE.RA neither the old page nor the new one (files: $names)"
  elif [ -n "$aside" ] && cmp -s "$folder/$aside" "$work/old"; then
    echo aside
  elif [ -z "$aside" ] && [ "$2" = none ]; then
    echo none
  else
    echo "no PAGE.RA (files: $names)"
  fi
}

# The number of the first call of run K that the trace shows matching TEXT.
call_number() {  # K TEXT
  tr -d '\r' <"$work/c/OUT/R$1.TXT" | grep -a -- "$2" | head -1 | sed -nE 's/^.*DDFAULT ([0-9]+) .*$/\1/p'
}

# A batch of its own for the next session.
new_batch() {
  : >"$batch"
  case_count=0
  rm -f "$work/c/OUT/"*
}

# The normal run after the tries, on each try's disk, in one session, with
# the clock moved on: a later run.
normal_runs() {  # IMAGE...
  local image
  new_batch
  later
  line "SET RA=A:\\RA"
  for image in "$@"; do
    line "imgmount a \"$image\" -t floppy"
    line "A:"
    line "CD \\NODE"
    dos_run " /N=John Doe"
    line "C:"
    line "imgmount -u a"
  done
  session
}

# The checks of the normal run (case K) on IMAGE after try NAME.
check_normal_run() {  # NAME K IMAGE
  check "$1: then a normal run: status" "$(is "$(status_of "$2")" 0)"
  check "$1: then a normal run: PAGE.RA alone, the new page" \
    "$(is "$(node_files "$3" "$work/node")$(cmp -s "$work/node/PAGE.RA" "$work/posix/vip/PAGE.RA" && echo same)" "PAGE.RA same")"
  check "$1: then a normal run: the disk" "$(fsck_clean "$3")"
}

fault_setup() {
  command -v fsck.fat >/dev/null || { check "fsck.fat" "missing: install dosfstools"; return 1; }
  old_page "$work/old"
  printf 'MARY SMITH\r\njohn doe\r\n' >"$work/VIP.CTL"
  mkdir -p "$work/posix/list" "$work/images"
  cp "$work/VIP.CTL" "$work/posix/list/VIP.CTL"
  posix_run vip " /N=John Doe" "$work/posix/list"
}

# DDFAULT.COM, failing no call and so tracing each, run in one session over
# the old page on each floppy IMAGE in turn: trace K is in R<K>.TXT. A
# SETTING=VALUE among the images holds for the runs after it.
trace_runs() {  # [SETTING=VALUE] IMAGE...
  local image
  new_batch
  line "SET RA=A:\\RA"
  line "SET DDFAULT=0"
  for image in "$@"; do
    if [[ $image =~ ^[A-Z]+= ]]; then
      line "SET $image"
      continue
    fi
    line "imgmount a \"$image\" -t floppy"
    line "A:"
    line "CD \\NODE"
    dos_run " /N=John Doe" 'C:\DDFAULT.COM'
    line "C:"
    line "imgmount -u a"
  done
  line "SET DDFAULT="
  session
}

# How many file service calls a run over an old page of KIND makes.
calls_of_runs() {  # KIND...
  local kind i=0 images=()
  for kind in "$@"; do
    fault_disk "$work/images/count-$kind.img" "$kind"
    images+=("$work/images/count-$kind.img")
  done
  trace_runs "${images[@]}"
  for kind in "$@"; do
    i=$((i + 1))
    calls[$kind]=$(tr -d '\r' <"$work/c/OUT/R$i.TXT" | grep -ac '^.*DDFAULT [0-9]* AX=')
  done
}

# shellcheck disable=SC2034  # filled and read by the disks and cuts suites
declare -A calls

# The suite's checks, then its figures: it passes when none failed and some
# passed.
run_suite() {
  if ! declare -F "run_$suite" >/dev/null; then
    echo "unknown suite $suite"
    exit 2
  fi
  "run_$suite"
  checks_ended "$suite"
}
