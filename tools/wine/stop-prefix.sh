#!/usr/bin/env bash
# Ends a prefix's wine server and every wine process of it, then deletes
# the prefix: the other end of start-prefix.sh.
#   tools/wine/stop-prefix.sh DIR
set -euo pipefail
source "$(dirname "$0")/common.sh"

[[ $# -eq 1 ]] || { echo "usage: $0 DIR" >&2; exit 2; }
end_server "$1"
rm -rf "$1"
