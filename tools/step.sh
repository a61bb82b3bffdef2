# Sourced by ./run, ./test and .ci/run: runs one step of a set-up, saying
# what it does and how long it took. Where TILVERO_TIMINGS names a file,
# each step's time is added to it, for a summary at the end of a long run.
#   step "what it does" COMMAND ARGS…
step() {
  local what=$1 started=$SECONDS status=0
  shift
  echo "tilvero: $what..."
  "$@" || status=$?
  echo "tilvero: $what: $( ((status == 0)) && echo done || echo "failed ($status)") in $((SECONDS - started)) s"
  [[ -z ${TILVERO_TIMINGS:-} ]] || printf '%6d s  %s\n' "$((SECONDS - started))" "$what" >>"$TILVERO_TIMINGS"
  return "$status"
}
