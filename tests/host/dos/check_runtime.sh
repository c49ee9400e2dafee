#!/usr/bin/env bash
# check_runtime.sh RTPROBE.COM WORK-FOLDER: the DOS runtime's memory and
# string routines against byte loops (tests/host/dos/runtime_probe.cpp),
# run under DOSBox; passes when the probe writes "ok" and ends with status 0.
set -uo pipefail
probe=$(realpath "$1") work=$(realpath -m "$2")
if ! command -v dosbox >/dev/null; then
  echo "dosbox is missing: install dosbox"
  exit 1
fi
rm -rf "$work"
mkdir -p "$work/c"
cp "$probe" "$work/c/RTPROBE.COM"
printf '%s\r\n' 'C:\RTPROBE.COM > C:\OUT.TXT' 'IF ERRORLEVEL 1 GOTO FAILED' 'ECHO 0 > C:\STATUS.TXT' \
  'GOTO END' ':FAILED' 'ECHO 1 > C:\STATUS.TXT' ':END' 'EXIT' >"$work/c/T.BAT"
printf '%s\n' '[sdl]' 'fullscreen=false' '[dosbox]' 'memsize=16' '[cpu]' 'core=normal' \
  'cycles=max' '[mixer]' 'nosound=true' '[speaker]' 'pcspeaker=false' '[autoexec]' \
  "mount c \"$work/c\"" 'c:' 'call T.BAT' 'exit' >"$work/dosbox.conf"
(cd "$work" && HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 120 dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 </dev/null)
output=$(tr -d '\r' <"$work/c/OUT.TXT" 2>/dev/null)
status=$(tr -dc '0-9' <"$work/c/STATUS.TXT" 2>/dev/null)
if [ "$output" = ok ] && [ "$status" = 0 ]; then
  echo "memcpy, memmove, memset, memcmp, memchr and strlen: ok"
  exit 0
fi
echo "FAILED: ${output:-no output} (status ${status:-none})"
exit 1
