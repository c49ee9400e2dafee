#!/usr/bin/env bash
# calls: what a typical run asks of DOS (DDFAULT.COM's trace).
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# What a typical run asks of DOS, as DDFAULT.COM traces its file services
# with no call failed: with RA unset, the current folder once, for the RA
# line and for the VIP.CTL path built on it. The date, asked once, is on
# both stamps, and it is the date of the day (DOSBox takes this machine's).
run_calls() {
  line "MD C:\\CALLS"
  line "CD C:\\CALLS"
  line "SET DDFAULT=0"
  dos_run " /N=John Doe" 'C:\DDFAULT.COM'
  line "SET DDFAULT="
  local today
  today=$(date +%m-%d-%Y)
  session
  local dates
  dates=$(tr -d '\r' <"$work/c/OUT/R1.TXT" | sed -nE 's/^.*(Fired up|Finished) at [0-9:]{8} on ([0-9-]{10})$/\2/p' |
    sort -u | tr '\n' ' ')
  check "a typical run: the day's date on both stamps" \
    "$(if [ "$dates" = "$today " ] || [ "$dates" = "$(date +%m-%d-%Y) " ]; then echo ok; else
         echo "the stamps' dates are \"$dates\", not $today"; fi)"
  check "a typical run: status" "$(is "$(status_of 1)" 0)"
  check "a typical run: the current folder asked once" \
    "$(is "$(tr -d '\r' <"$work/c/OUT/R1.TXT" | grep -c 'DDFAULT [0-9]* AX=4700 ')" 1)"
  check "a typical run: the list looked for there" \
    "$(is "$(tr -d '\r' <"$work/c/OUT/R1.TXT" | sed -nE 's/^.*DDFAULT [0-9]+ AX=4E00 .* (\S+)$/\1/p' | head -1)" \
      'C:\CALLS\VIP.CTL')"
  # The new page, made where no file has its name, is written and read back
  # through a handle that denies every other program, so that SHARE or a
  # network server refuses another node's delete of it.
  # With no leftover beside the page, the sweep is one search: no read of
  # a sector, no FCB search, no open of a file of the program's own but the
  # new page.
  local trace
  trace=$(tr -d '\r' <"$work/c/OUT/R1.TXT" | grep -ao 'DDFAULT [0-9]* AX=.*')
  check "a typical run: the sweep one search, and nothing else" \
    "$(is "$(grep -cE ' AX=(4E00|4F00) .* ~DD\?{5}\.\*$' <<<"$trace") $(grep -c ' INT25 ' <<<"$trace") $(grep -c ' AX=1[12]00 ' <<<"$trace") $(grep -cE ' AX=3D[0-9A-F]{2} .*~DD' <<<"$trace")" "1 0 0 1")"
  echo "FIGURES calls: a typical run makes $(grep -c '' <<<"$trace") file service calls"
  check "a typical run: the new page open to this run alone" \
    "$(is "$(tr -d '\r' <"$work/c/OUT/R1.TXT" | sed -nE 's/^.*DDFAULT [0-9]+ (AX=(5B00|3D12)) .* = AX=[0-9A-F]{4} .*\.NEW$/\1/p' | tr '\n' ' ')" \
      'AX=5B00 AX=3D12 ')"
}

run_suite
