# Sourced by the scripts beside it: Debian's wine64 (the loader and the
# server live under /usr/lib/wine, not on PATH) and the environment every
# wine program here runs with.
WINE64=${TILVERO_WINE64:-/usr/lib/wine/wine64}
WINESERVER=${TILVERO_WINESERVER:-$(dirname "$WINE64")/wineserver}
export WINEDEBUG=-all
# No Mono or Gecko installer is offered: nothing here needs them, and their
# prompts would wait for an answer. Nor does wine write menu entries for
# the prefix's programs into the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Generous: wineboot takes 14 s on an idle machine and several times that
# while other tests keep every core busy.
WINE_PATIENCE=${TILVERO_WINE_PATIENCE:-600}

say() { echo "tilvero-wine: $*" >&2; }

# The prefix's server and every program still attached to it, ended.
end_server() {
  WINEPREFIX=$1 timeout 60 "$WINESERVER" -k >/dev/null 2>&1 || true
}

# LogPixels as the prefix's programs read it (96 when unset); fails when no
# program runs in the prefix. Wine's output goes to a file, not a pipe: the
# services it starts keep their output open as long as the server runs.
read_dpi() {
  local out hex status=0
  out=$(mktemp)
  WINEPREFIX=$1 timeout "$WINE_PATIENCE" "$WINE64" reg query 'HKCU\Control Panel\Desktop' /v LogPixels \
    </dev/null >"$out" 2>&1 || status=$?
  hex=$(sed -n 's/.*LogPixels[[:space:]]*REG_DWORD[[:space:]]*\(0x[0-9a-fA-F]*\).*/\1/p' "$out" | tr -d '\r')
  if [[ -n $hex ]]; then
    echo $((hex))
  elif grep -q "Unable to find" "$out"; then
    echo 96
  else
    say "reading LogPixels in $1 failed (status $status): $(cat "$out")"
    rm -f "$out"
    return 1
  fi
  rm -f "$out"
}
