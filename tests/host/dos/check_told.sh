#!/usr/bin/env bash
# check_told.sh DITDAHS.COM SCRPROBE.COM POSIX-DITDAHS WORK-FOLDER: what
# DITDAHS.COM under DOSBox tells a sysop who tries a command line by hand.
#   The usage: "/?" alone, blanks around it or not, prints it in CR LF lines,
#   ends with status 0 and writes no page. "/?" among other options, and
#   "-h", which is not a DOS program's word, are command lines for a page.
#   Warnings: on standard error (SCRPROBE.COM catches it), in CR LF lines,
#   the lines of the POSIX build's for a command line without /N= and for a
#   tone out of range; and for an RA that names no folder, the search's
#   cause. Each run ends with status 0 and its page.
set -uo pipefail
export LC_ALL=C
com=$(realpath "$1") probe=$(realpath "$2") reference=$(realpath "$3") work=$(realpath -m "$4")
if ! command -v dosbox >/dev/null; then
  echo "dosbox is missing: install dosbox"
  exit 1
fi
rm -rf "$work"
mkdir -p "$work/c" "$work/posix"
cp "$com" "$work/c/DITDAHS.COM"
cp "$probe" "$work/c/SCRPROBE.COM"
usages=('/?' '  /?  ' '/? /N=X' '-h')
warned=(' John Doe' ' /N=J /P=800Hz' ' /N=J')
status_lines() {  # N
  printf '%s\r\n' "IF ERRORLEVEL 1 GOTO F$1" "ECHO 0 > C:\\S$1.TXT" "GOTO E$1" ":F$1" \
    "ECHO 1 > C:\\S$1.TXT" ":E$1"
}
{
  for i in "${!usages[@]}"; do
    printf '%s\r\n' "MD C:\\T$i" "CD C:\\T$i" "C:\\DITDAHS.COM ${usages[$i]} > C:\\OUT$i.TXT"
    status_lines "$i"
  done
  for i in "${!warned[@]}"; do
    n=$((${#usages[@]} + i))
    printf '%s\r' "${warned[$i]}" >"$work/c/TAIL$n.TXT"
    [ "$i" -eq 2 ] && printf '%s\r\n' 'SET RA=C:\NOWHERE'
    printf '%s\r\n' "MD C:\\T$n" "CD C:\\T$n" "C:\\SCRPROBE.COM 600 C:\\TAIL$n.TXT > C:\\OUT$n.TXT"
    status_lines "$n"
    printf '%s\r\n' 'SET RA='
  done
  printf '%s\r\n' 'EXIT'
} >"$work/c/T.BAT"
printf '%s\n' '[sdl]' 'fullscreen=false' '[dosbox]' 'memsize=16' '[cpu]' 'core=normal' \
  'cycles=max' '[mixer]' 'nosound=true' '[speaker]' 'pcspeaker=false' '[autoexec]' \
  "mount c \"$work/c\"" 'c:' 'call T.BAT' 'exit' >"$work/dosbox.conf"
(cd "$work" && HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 120 dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 </dev/null)

# shellcheck source=tests/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../checks.sh"
status_of() { tr -dc '0-9' <"$work/c/S$1.TXT" 2>/dev/null; }
page_in() { if [ -e "$work/c/T$1/PAGE.RA" ]; then echo written; else echo none; fi; }
crlf() { sed 's/$/\r/'; }

for i in 0 1; do
  usage="$work/c/OUT$i.TXT" name="\"${usages[$i]}\""
  check "$name: status" "$(is "$(status_of "$i")" 0)"
  check "$name: no page" "$(is "$(page_in "$i")" none)"
  check "$name: the usage" "$(is "$(head -1 "$usage" | tr -d '\r')" \
    'Usage: DITDAHS /N=name [/S=speed] [/P=tone]')"
  check "$name: every line in CR LF" \
    "$(is "$(tr -d '\r' <"$usage" | wc -l)" "$(grep -c $'\r$' "$usage")")"
done
for i in 2 3; do
  check "\"${usages[$i]}\": a page" "$(is "$(page_in "$i")" written)"
  check "\"${usages[$i]}\": a report" \
    "$(grep -q 'Creating PAGE.RA file: Done!' "$work/c/OUT$i.TXT" && echo ok || echo none)"
done
check "\"-h\": the name UNKNOWN" \
  "$(grep -q 'Reading Username: UNKNOWN' "$work/c/OUT3.TXT" && echo ok || echo other)"

for i in "${!warned[@]}"; do
  n=$((${#usages[@]} + i)) name="warned \"${warned[$i]}\""
  check "$name: status" "$(is "$(status_of "$n")" 0)"
  check "$name: a page" "$(is "$(page_in "$n")" written)"
done
for i in 0 1; do
  n=$((${#usages[@]} + i))
  read -ra words <<<"${warned[$i]}"
  (cd "$work/posix" && env -i "$reference" "${words[@]}" >/dev/null 2>"err$n")
  check "warned \"${warned[$i]}\": the POSIX build's lines in CR LF" \
    "$(is "$(od -An -c "$work/c/T$n/ERR.TXT")" "$(crlf <"$work/posix/err$n" | od -An -c)")"
done
check "an RA that names no folder: the cause" "$(is "$(cat "$work/c/T6/ERR.TXT")" \
  "$(printf 'ditdahs: Cannot search for C:\\NOWHERE\\VIP.CTL: Path not found\r\n')")"
checks_ended "told"
