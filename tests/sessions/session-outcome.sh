# Sourced by the session tests (bash), once their session has ended.
#
# finish_session STATUS WORK KEEP WHAT LINES: with STATUS 0, prints the
# session's verdict, removes its folder WORK unless KEEP is set, and exits
# 0; otherwise says that WHAT failed, where everything is kept, and the
# last LINES lines of each of its logs, and exits 1.
finish_session() {
  local status=$1 work=$2 keep=$3 what=$4 lines=$5 log
  if ((status == 0)); then
    grep -x "the session passed" "$work/logs/session.log" || true
    if [[ -n $keep ]]; then
      echo "kept in $work"
    elif ! rm -rf "$work" 2>/dev/null; then
      # A FUSE mount of the session's (the document portal's run/doc) may
      # still be going away: a leftover folder does not undo a pass.
      sleep 1
      rm -rf "$work" 2>/dev/null || echo "could not remove all of $work"
    fi
    exit 0
  fi
  echo "$what failed (status $status);"
  echo "everything is kept in $work, the screenshots in $work/shots"
  for log in "$work"/logs/*; do
    echo "----- ${log##*/}"
    tail -n "$lines" "$log"
  done
  exit 1
}
