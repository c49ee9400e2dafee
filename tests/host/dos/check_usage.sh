#!/usr/bin/env bash
# check_usage.sh DITDAHS.COM POSIX-DITDAHS WORK-FOLDER: DITDAHS.COM under
# DOSBox asked for its usage. "/?" alone, blanks around it or not, prints the
# usage in CR LF lines, ends with status 0 and writes no page; its options
# read as those of the POSIX build's --help. "/?" among other options, and
# "-h", which is not a DOS program's word, are command lines for a page.
set -uo pipefail
export LC_ALL=C
com=$(realpath "$1") reference=$(realpath "$2") work=$(realpath -m "$3")
if ! command -v dosbox >/dev/null; then
  echo "dosbox is missing: install dosbox"
  exit 1
fi
rm -rf "$work"
mkdir -p "$work/c"
cp "$com" "$work/c/DITDAHS.COM"
tails=('/?' '  /?  ' '/? /N=X' '-h')
{
  for i in "${!tails[@]}"; do
    printf '%s\r\n' "MD C:\\T$i" "CD C:\\T$i" "C:\\DITDAHS.COM ${tails[$i]} > C:\\OUT$i.TXT" \
      "IF ERRORLEVEL 1 GOTO F$i" "ECHO 0 > C:\\S$i.TXT" "GOTO E$i" ":F$i" "ECHO 1 > C:\\S$i.TXT" ":E$i"
  done
  printf '%s\r\n' 'EXIT'
} >"$work/c/T.BAT"
printf '%s\n' '[sdl]' 'fullscreen=false' '[dosbox]' 'memsize=16' '[cpu]' 'core=normal' \
  'cycles=max' '[mixer]' 'nosound=true' '[speaker]' 'pcspeaker=false' '[autoexec]' \
  "mount c \"$work/c\"" 'c:' 'call T.BAT' 'exit' >"$work/dosbox.conf"
(cd "$work" && HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 120 dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 </dev/null)

passed=0 failed=0
check() {  # NAME ok|text
  if [ "$2" = ok ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1: $2"; fi
}
is() { if [ "$1" = "$2" ]; then echo ok; else echo "\"$1\", not \"$2\""; fi; }
page_in() { if [ -e "$work/c/T$1/PAGE.RA" ]; then echo written; else echo none; fi; }

# The lines from the first option to the exit statuses, which both builds share.
options() { sed -n '/^Writes PAGE.RA/,/^untouched/p'; }
expected=$("$reference" --help | options)
for i in 0 1; do
  usage="$work/c/OUT$i.TXT"
  check "\"${tails[$i]}\": status" "$(is "$(tr -dc '0-9' <"$work/c/S$i.TXT" 2>/dev/null)" 0)"
  check "\"${tails[$i]}\": no page" "$(is "$(page_in "$i")" none)"
  check "\"${tails[$i]}\": the usage" "$(is "$(head -1 "$usage" | tr -d '\r')" \
    'Usage: DITDAHS [/N=name] [/S=speed] [/P=tone]')"
  check "\"${tails[$i]}\": every line in CR LF" \
    "$(is "$(tr -d '\r' <"$usage" | wc -l)" "$(grep -c $'\r$' "$usage")")"
  check "\"${tails[$i]}\": the options as the POSIX build's" \
    "$(is "$(tr -d '\r' <"$usage" | options)" "$expected")"
done
for i in 2 3; do
  check "\"${tails[$i]}\": a page" "$(is "$(page_in "$i")" written)"
  check "\"${tails[$i]}\": a report" \
    "$(grep -q 'Creating PAGE.RA file: Done!' "$work/c/OUT$i.TXT" && echo ok || echo none)"
done
check "\"-h\": the name UNKNOWN" \
  "$(grep -q 'Reading Username: UNKNOWN' "$work/c/OUT3.TXT" && echo ok || echo other)"
echo "usage: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
