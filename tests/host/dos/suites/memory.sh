#!/usr/bin/env bash
# memory: DITDAHS.COM started by SCRPROBE.COM with too little memory left:
# one line on standard error says so, status 255; with 65 KB left, the
# longest name and the largest page a tail can make.
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# With less memory than the program asks of DOS (the whole 64 KB segment,
# counted from the program segment prefix), the run stops before anything
# else with one line on standard error and status 255; with more, it runs.
# The program uses only that segment however much DOS gives it, so with
# 65 KB left (64 KB and more once DOS has copied the environment) the
# longest name a command tail can make and the largest page page as on
# Linux, with a VIP.CTL that holds them after long entries. The largest page
# is the size the manual states. (Less memory than the file itself, about
# 48 KB, DOS refuses before the program starts.)
run_memory() {
  local kilobytes=(56 63 70) statuses=(255 255 0) i
  for i in "${!kilobytes[@]}"; do
    line "MD C:\\M$i"
    line "CD C:\\M$i"
    dos_run " ${kilobytes[$i]}" C:\\SCRPROBE.COM
    line "CD C:\\"
  done
  # 126 bytes each (all DOS hands over): 41 overlapping prefixes make the
  # longest name, 2,583 characters; 34, 13 bytes of six elements and a tone
  # of nine characters on each TONE line make the largest page.
  local tails=("$(printf -- '-N=%.0s' $(seq 41))!!!"
               "$(printf -- '-N=%.0s' $(seq 34))!!!!!!!!!!!!!-P=4049.999")
  local cases=(LONGEST LARGEST) labels=("the longest name" "the largest page") names=()
  mkdir -p "$work/c/RA" "$work/posix/big-list"
  for i in "${!tails[@]}"; do
    printf '%s' "${tails[$i]}" >"$work/c/${cases[$i]}.TXT"
    posix_run "${cases[$i]}-name" "${tails[$i]}"
    names+=("$(sed -n '2s/^;Morse code page for name: //p' \
      "$work/posix/${cases[$i]}-name/PAGE.RA" | tr -d '\r')")
  done
  {
    for i in 1 2 3; do head -c 3000 /dev/zero | tr '\0' 'X'; printf '\r\n'; done
    printf '%s\r\n' "${names[0]:1}" "${names[1]}X" "${names[0],,}" "${names[1]}"
  } >"$work/c/RA/VIP.CTL"
  cp "$work/c/RA/VIP.CTL" "$work/posix/big-list/VIP.CTL"
  line "SET RA=C:\\RA"
  for i in "${!tails[@]}"; do
    line "MD C:\\${cases[$i]}"
    line "CD C:\\${cases[$i]}"
    dos_run " 65 C:\\${cases[$i]}.TXT" C:\\SCRPROBE.COM
    line "CD C:\\"
    posix_run "${cases[$i]}" "${tails[$i]}" "$work/posix/big-list"
  done
  line "SET RA="
  session
  local stop
  stop=$(printf 'DITDAHS.COM needs 64 KB of free memory.\r\n')
  for i in "${!kilobytes[@]}"; do
    local n=$((i + 1)) name="${kilobytes[$i]} KB free"
    check "$name: status" "$(is "$(status_of $n)" "${statuses[$i]}")"
    if [ "${statuses[$i]}" = 255 ]; then
      check "$name: the one line, on standard error" "$(is "$(cat "$work/c/M$i/ERR.TXT")" "$stop")"
      check "$name: nothing on standard output" "$(is "$(cat "$work/c/OUT/R$n.TXT")" "")"
      check "$name: no page" "$(same_file "$work/c/M$i/PAGE.RA" "$work/none")"
    else
      check "$name: the report" "$(report_has $n "DITDAHS Finished at")"
    fi
  done
  check "the longest name" "$(is "${#names[0]}" 2583)"
  for i in "${!tails[@]}"; do
    local n=$((${#kilobytes[@]} + i + 1))
    local name="${labels[$i]}, 65 KB free"
    check "$name: status" "$(is "$(status_of $n)" 0)"
    check "$name: a VIP's" "$(report_has $n "Found!  Added VIP Morse Code.")"
    check "$name: PAGE.RA" "$(same_file "$work/c/${cases[$i]}/PAGE.RA" "$work/posix/${cases[$i]}/PAGE.RA")"
    check "$name: nothing on standard error" "$(is "$(cat "$work/c/${cases[$i]}/ERR.TXT" 2>&1)" "")"
  done
  local manual stated
  manual="$source_root/packaging/dos/DITDAHS.TXT.in"
  stated=$(tr -s '\r\n ' '   ' <"$manual" | grep -oE 'at most [0-9,]+ bytes' | head -1 | tr -dc '0-9')
  check "the largest page: as large as the manual says" \
    "$(is "$(stat -c %s "$work/c/LARGEST/PAGE.RA" 2>&1)" "$stated")"
}

run_suite
