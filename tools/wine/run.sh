#!/usr/bin/env bash
# Runs a Windows program under wine64 in a private copy of a prefix.
#   tools/wine/run.sh TEMPLATE PROGRAM.exe [ARGS...]
# The copy lives in a temporary folder for this run only; afterwards its
# server and every wine process of it are ended and the copy is deleted.
# Exits with the program's status. On $DISPLAY when set.
set -euo pipefail
here=$(dirname "$0")

[[ $# -ge 2 ]] || { echo "usage: $0 TEMPLATE PROGRAM.exe [ARGS...]" >&2; exit 2; }
template=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/tilvero-wine.XXXXXX")
trap '"$here/stop-prefix.sh" "$work/prefix"; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

"$here/start-prefix.sh" "$template" "$work/prefix" >/dev/null
status=0
"$here/wine.sh" "$work/prefix" "$@" || status=$?
exit "$status"
