#!/usr/bin/env bash
# screen: the report on the text screen: glyphs and attribute 07h, a long
# name wrapped and scrolled, the cursor after it.
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Screen rows as text is drawn on 80 columns: each line of REPORT (CR LF
# lines) cut every 80 bytes, then the empty row the cursor stands on; the
# last 25, blank-filled, in hexadecimal, the time stamps as STAMP.
last_rows() {  # REPORT
  LC_ALL=C awk 'BEGIN { RS = "\r\n" }
                { if (length($0) == 0) print ""; else for (i = 1; i <= length($0); i += 80) print substr($0, i, 80) }
                END { print "" }' "$1" | tail -25 |
    while IFS= read -r row; do printf '%-80s' "$row" | od -An -v -tx1 | tr -d ' \n'; echo; done |
    stamps_masked
}

stamps_masked() {
  sed -E 's/(3[0-9]){2}3a(3[0-9]){2}3a(3[0-9]){2}206f6e20(3[0-9]){2}2d(3[0-9]){2}2d(3[0-9]){4}/STAMP/'
}

run_screen() {
  line "C:\\SCRPROBE.COM"
  line "COPY C:\\SCREEN.BIN C:\\OUT\\ESCAPE.BIN > NUL"
  # A 2,448-character name of a 126-byte tail: its lines wrap at column 80
  # and scroll the screen. (Its VIP line leaves no room for "Not found.",
  # which goes to a line of its own on the screen as in a file.)
  local long
  long="$(printf -- '-N=%.0s' $(seq 32))$(printf '!%.0s' $(seq 30))"
  printf '%s' "$long" >"$work/c/LONG.TXT"
  line "MD C:\\RA"  # a folder, so that no warning follows the report
  line "SET RA=\\RA"
  line "C:\\SCRPROBE.COM C:\\LONG.TXT"
  line "SET RA="
  posix_run wrap "$long" '\RA'
  session
  local dump="$work/c/OUT/ESCAPE.BIN"
  if [ ! -s "$dump" ]; then
    check "the screen was copied" "no SCREEN.BIN"
    return
  fi
  # Row by row: the glyphs, and every attribute.
  glyph_rows() { od -An -v -tx1 -w160 "$1" | awk '{ s = ""; for (i = 1; i <= NF; i += 2) s = s $i; print s }'; }
  cell_attributes() { od -An -v -tx1 -w160 "$1" | awk '{ for (i = 2; i <= NF; i += 2) print $i }' | sort -u | tr '\n' ' '; }
  local rows
  rows=$(glyph_rows "$dump")
  hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }
  has_row() { if grep -q "^$(hex "$1")" <<<"$rows"; then echo ok; else echo "no row \"$1\""; fi; }
  check "banner" "$(has_row $'\xCC\xCD\x10DITDAHS')"
  # The tail ends at its carriage return; what comes before it is drawn.
  check "the name's escape drawn as a glyph" \
    "$(has_row $' \xFE Reading Username: ESC\x1B[2JCR  ')"
  check "done" "$(has_row $' \xFE Creating PAGE.RA file: Done!')"
  check "light grey on black throughout" "$(is "$(cell_attributes "$dump")" "07 ")"
  local wrapped="$work/c/SCREEN.BIN"
  if diff <(glyph_rows "$wrapped" | stamps_masked) <(last_rows "$work/posix/wrap/report") >/dev/null; then
    check "a long name: wrapped and scrolled as the report's last rows" ok
  else
    check "a long name: wrapped and scrolled as the report's last rows" \
      "$(diff <(glyph_rows "$wrapped" | stamps_masked) <(last_rows "$work/posix/wrap/report") | head -4 | cut -c1-60 | tr '\n' '|')"
  fi
  check "a long name: light grey on black throughout" "$(is "$(cell_attributes "$wrapped")" "07 ")"
  check "a long name: the cursor at the start of the last row" \
    "$(is "$(od -An -tu1 "$work/c/CURSOR.BIN" | tr -s ' ' | sed 's/^ //')" "24 0")"
}

run_suite
