#!/usr/bin/env bash
# Runs a Windows program under wine64 in a prefix, with the environment
# every wine program here runs with; the program takes this process's
# place (its pid, and its exit status), on $DISPLAY when set.
#   tools/wine/wine.sh PREFIX PROGRAM.exe [ARGS...]
set -euo pipefail
source "$(dirname "$0")/common.sh"

[[ $# -ge 2 ]] || { echo "usage: $0 PREFIX PROGRAM.exe [ARGS...]" >&2; exit 2; }
export WINEPREFIX=$1
shift
exec "$WINE64" "$@"
