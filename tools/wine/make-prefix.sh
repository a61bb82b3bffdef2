#!/usr/bin/env bash
# Makes a wine prefix for the Windows tests.
#   tools/wine/make-prefix.sh [--from TEMPLATE] [--dpi N] [--xinerama] DIR
# Without --from, wineboot makes a fresh prefix (no Mono or Gecko asked
# for); with it, DIR is a copy of TEMPLATE. --dpi sets LogPixels, the
# screen density Wine gives its programs (96 when not given). --xinerama
# makes Wine learn the monitors from the X server's Xinerama rather than
# from RandR's outputs: Xvfb has one output, but its Xinerama reports the
# monitors that `xrandr --setmonitor` made, so a test can give Wine two. DIR is
# replaced whole, and only once the new prefix has been checked: its
# registry written and its programs reading the DPI back. A prefix that
# does not come up is made once more, and the script says so.
set -euo pipefail
source "$(dirname "$0")/common.sh"

from="" dpi=96 xinerama=0
while [[ $# -gt 1 ]]; do
  case $1 in
    --from) from=$2; shift 2 ;;
    --dpi) dpi=$2; shift 2 ;;
    --xinerama) xinerama=1; shift ;;
    *) break ;;
  esac
done
[[ $# -eq 1 ]] || { echo "usage: $0 [--from TEMPLATE] [--dpi N] [--xinerama] DIR" >&2; exit 2; }
dir=$(realpath -m "$1")
new=$dir.new
log=$dir.log

attempt() {
  rm -rf "$new"
  if [[ -n $from ]]; then
    cp -a "$from" "$new" || return 1
  else
    WINEPREFIX=$new timeout "$WINE_PATIENCE" "$WINE64" wineboot -i >>"$log" 2>&1 ||
      { say "wineboot failed or timed out"; return 1; }
  fi
  WINEPREFIX=$new timeout "$WINE_PATIENCE" "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
    /t REG_DWORD /d "$dpi" /f >>"$log" 2>&1 || { say "reg add failed or timed out"; return 1; }
  if ((xinerama)); then
    WINEPREFIX=$new timeout "$WINE_PATIENCE" "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR \
      /t REG_SZ /d N /f >>"$log" 2>&1 || { say "reg add failed or timed out"; return 1; }
  fi
  # The server writes the registry to disk as it ends.
  WINEPREFIX=$new timeout "$WINE_PATIENCE" "$WINESERVER" -w || { say "the server did not end"; return 1; }
  local file
  for file in system.reg user.reg drive_c/windows/system32/kernel32.dll; do
    [[ -s $new/$file ]] || { say "no $file in the new prefix"; return 1; }
  done
  grep -q "^\"LogPixels\"=dword:$(printf %08x "$dpi")" "$new/user.reg" ||
    { say "LogPixels $dpi is not in the prefix's registry"; return 1; }
  local seen
  seen=$(read_dpi "$new") && WINEPREFIX=$new timeout "$WINE_PATIENCE" "$WINESERVER" -w || return 1
  [[ $seen == "$dpi" ]] || { say "the prefix's programs read LogPixels $seen, not $dpi"; return 1; }
}

mkdir -p "$(dirname "$dir")"
: >"$log"
for try in 1 2; do
  if attempt; then
    rm -rf "$dir"
    mv "$new" "$dir"
    rm -f "$log"
    exit 0
  fi
  end_server "$new"
  rm -rf "$new"
  if [[ $try == 1 ]]; then
    say "the prefix $dir did not come up (wine's output: $log); making it once more"
  fi
done
say "the prefix $dir did not come up twice; wine's output:"
tail -n 40 "$log" >&2
exit 1
