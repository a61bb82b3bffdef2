#!/usr/bin/env bash
# Brings up a private copy of a wine prefix for one test.
#   tools/wine/start-prefix.sh TEMPLATE DIR
# Copies TEMPLATE to DIR (which must not exist), starts DIR's wine server
# and waits until a program runs in it, on $DISPLAY when set: wine's own
# processes (the desktop, the services) are then up before the program
# under test starts. The server stays a minute after its last program
# ends, or until stop-prefix.sh. Prints "LogPixels N", the density its
# programs read. A copy that does not come up is made once more, and the
# script says so.
set -euo pipefail
source "$(dirname "$0")/common.sh"
# A copy's programs start within seconds; two minutes still allow for a
# machine with every core busy, and leave time for the second try.
WINE_PATIENCE=${TILVERO_WINE_PATIENCE:-120}

[[ $# -eq 2 ]] || { echo "usage: $0 TEMPLATE DIR" >&2; exit 2; }
template=$1 dir=$2
[[ -f $template/system.reg ]] || { say "no wine prefix at $template"; exit 1; }
[[ ! -e $dir ]] || { say "$dir exists already"; exit 1; }

attempt() {
  cp -a "$template" "$dir" || return 1
  WINEPREFIX=$dir timeout "$WINE_PATIENCE" "$WINESERVER" -p60 || { say "the server did not start"; return 1; }
  dpi=$(read_dpi "$dir") || return 1
}

for try in 1 2; do
  if attempt; then
    echo "LogPixels $dpi"
    exit 0
  fi
  end_server "$dir"
  rm -rf "$dir"
  [[ $try == 2 ]] || say "the wine prefix $dir did not come up; making it once more"
done
say "the wine prefix $dir did not come up twice"
exit 1
