#!/usr/bin/env bash
# errors: causes on standard error end in CR LF.
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Causes on standard error, as SCRPROBE.COM catches them: each line ends in
# CR LF, so that the next starts at the first column.
run_errors() {
  line "MD C:\\ERRORS"
  line "CD C:\\ERRORS"
  line "SET RA=Q:\\"
  dos_run " 600" C:\\SCRPROBE.COM
  line "SET RA="
  session
  local err="$work/c/ERRORS/ERR.TXT"
  check "a failed run: status" "$(is "$(status_of 1)" 1)"
  check "its cause: one line" "$(is "$(grep -c '' "$err" 2>&1)" 1)"
  check "its cause: after the program's name" "$(is "$(head -c 9 "$err" 2>&1)" "ditdahs: ")"
  check "its cause: ended by CR LF" "$(is "$(tail -c 2 "$err" | od -An -tx1 | tr -d ' ')" 0d0a)"
  check "its cause: no other CR" "$(is "$(tr -cd '\r' <"$err" | wc -c)" 1)"
}

run_suite
