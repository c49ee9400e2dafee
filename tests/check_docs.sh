#!/usr/bin/env bash
# check_docs.sh SOURCE-FOLDER DITDAHS DITDAHS-PREVIEW WORK-FOLDER: what the
# README says, held to the programs and to the other papers.
#   The sample report is the report of its command line, banner lines and
#   all, but for the stamps and the RA line (the sample is DITDAHS.COM's);
#   the preview's sample output is what ditdahs-preview prints for the page
#   of the README's first command; the sample warnings are what ditdahs
#   writes on standard error for the command lines the README names.
#   Every step of tools/setup, and every package it installs, is named.
#   The manual page and DITDAHS.TXT tell what the README does: DITDAHS.COM
#   and its packages, wiring it into a board, the dash forms, /?, the
#   warnings, letter case in VIP.CTL and code page 437.
set -uo pipefail
export LC_ALL=C
source=$(realpath "$1") ditdahs=$(realpath "$2") preview=$(realpath "$3") work=$(realpath -m "$4")
readme=$source/README.md
rm -rf "$work" && mkdir -p "$work/ra" "$work/run" || exit 1
# shellcheck source=tests/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
same() {  # NAME EXPECTED-FILE GOT-FILE
  if diff "$2" "$3" >"$work/diff" 2>&1; then check "$1" ok; else
    check "$1" "$(head -6 "$work/diff" | tr '\n' '|')"
  fi
}
# The lines of the first ``` block after the first line that holds TEXT.
block_after() {
  awk -v text="$1" 'index($0, text) { found = 1 } found && /^```/ { if (inside) exit; inside = 1; next }
                    inside { print }' "$readme"
}
stampless() { sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2} on [0-9]{2}-[0-9]{2}-[0-9]{4}/STAMP/; s/(Reading RA Environment: ).*/\1RA/'; }

# The sample report, its glyphs as the code page 437 bytes the program writes.
block_after "with two banner lines" |
  sed 's/╠/\xCC/g; s/═/\xCD/g; s/►/\x10/g; s/╚/\xC8/g; s/■/\xFE/g' | stampless >"$work/report.readme"
(cd "$work/run" && RA="$work/ra" "$ditdahs" /N=John Doe /S=20 /P=800 2>/dev/null) | tr -d '\r' |
  stampless >"$work/report.program"
same "the sample report" "$work/report.readme" "$work/report.program"

block_after "For the page of the first command above" >"$work/preview.readme"
(cd "$work/run" && "$preview" PAGE.RA page.wav) >"$work/preview.program" 2>&1
same "the preview's sample output" "$work/preview.readme" "$work/preview.program"

block_after "A sysop who tries a command line by hand" >"$work/warnings.readme"
{
  for tail in "John Doe" "/N=J /S=99" "/N=J /P=800Hz"; do
    # shellcheck disable=SC2086  # each tail as the shell splits it
    { (cd "$work/run" && RA="$work/ra" "$ditdahs" $tail >/dev/null); } 2>&1
  done
  { (cd "$work/run" && RA=/srv/rx "$ditdahs" /N=J >/dev/null); } 2>&1
} >"$work/warnings.program"
same "the sample warnings" "$work/warnings.readme" "$work/warnings.program"

# shellcheck disable=SC2013  # one word a line: the steps
for step in $(sed -n 's/^\([a-z]*\):.*/\1/p' "$source/tools/packages"); do
  check "the README names the step $step" \
    "$(grep -qF "| \`$step\` |" "$readme" && echo ok || echo missing)"
  for package in $("$source/tools/setup" "$step" --list); do
    check "the README names the package $package of $step" \
      "$(grep -qF "\`$package\`" "$readme" && echo ok || echo missing)"
  done
done

manual=$source/man/ditdahs.1
text="$work/DITDAHS.TXT"
tr -d '\r' <"$source/packaging/dos/DITDAHS.TXT.in" >"$text"
for told in DITDAHS.COM FREEDOS ditdahs-dos DOSBox DOSBox-X dosemu2 LREDIR RESCAN "mount c /srv/bbs" \
  "RA=/srv/bbs/RA ditdahs" "JOHN DOE -S=20 -P=800" "-P=800 /N=John Doe /S=20" "No name after /N=" \
  "81h" "9Ah" "code page 437" "/?" "tab"; do
  for paper in "$manual" "$text"; do
    check "$(basename "$paper") tells: $told" "$(grep -qF -- "$told" "$paper" && echo ok || echo missing)"
  done
done
for told in "--version" "LANG" "ditdahs-preview" "/usr/share/ditdahs-dos"; do
  check "the manual page tells: $told" "$(grep -qF -- "$told" "$manual" && echo ok || echo missing)"
done

checks_ended "docs"
