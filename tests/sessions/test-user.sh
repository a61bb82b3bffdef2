# Sourced by the session tests (bash). The desktops and compositors run as
# an ordinary user: sway will not run as root, and as root GNOME shows a
# notification above full-screen windows.
#
# become_test_user NAME: started as root, makes the system user NAME (once,
# whichever session test comes first) and sets run_as to the command that
# runs a program as NAME; otherwise run_as is empty. session_user is the
# user the session runs as. Calls the caller's skip where that cannot be.
become_test_user() {
  local user=$1
  run_as=()
  session_user=$(id -un)
  [[ $(id -u) -eq 0 ]] || return 0
  command -v setpriv >/dev/null || skip "setpriv is not installed"
  # Another session test may be making the user at this very moment.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    id -u "$user" >/dev/null 2>&1 && break
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" 2>/dev/null && break
    sleep 0.5
  done
  id -u "$user" >/dev/null 2>&1 || skip "cannot make the user $user for the session"
  run_as=(setpriv "--reuid=$(id -u "$user")" "--regid=$(id -g "$user")" --clear-groups)
  session_user=$user
}
