#!/usr/bin/env bash
# Start-up on GNOME Shell's Wayland session, timed by the shell itself.
#
#   gnome-startup.sh PROGRAM BARE CALLER [--runs N] [--sizes "WxH ..."]
#
# For each screen size (1920x1080 and 3840x2160 unless told), a headless
# GNOME Shell of that size shows the program's own background photo as its
# wallpaper, with "yes" stored for screenshots. Then, N times each (5
# unless told), in turns after one round not counted:
#   bare     the bare window (BARE): from its launch to its first frame;
#   portal   the minimal portal caller (CALLER): from its launch to the
#            portal's answer, which includes GNOME taking the screenshot and
#            writing it out as a PNG;
#   tilvero  the program (PROGRAM, the build with start-up marks): from its
#            launch to its first frame, and its own marks on the way.
# The shell launches each itself and reports a window's first frame (its
# window actor's first-frame signal: the first frame the shell drew with the
# window in it), all on the shell's monotonic clock.
#
# Prints, per size, min / median / max of each and of the program's marks,
# and its own share: the time the program adds to what a window and GNOME's
# screenshot take, round by round (Tilvero less the bare window less the
# portal, each round's three starts under the same load), and as Tilvero's
# median less the bare window's less the portal's.
# Exit status 0, 77 when GNOME Shell is not installed, 1 otherwise.

# Functions are called through poll and the exit trap.
# shellcheck disable=SC2317
set -euo pipefail

readonly kSkip=77
readonly kPatience=60
readonly kUser=tilvero-test

skip() {
  echo "SKIP: $*"
  exit "$kSkip"
}

# --- Inside the session ------------------------------------------------------

poll() {
  local until=$((SECONDS + kPatience))
  until "$@"; do
    ((SECONDS < until)) || return 1
    sleep 0.1
  done
}

inner_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

end_session() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}

# The shell's answer to a script, in $reply without the "(true, '...')".
shell_eval() {
  local out
  out=$(gdbus call --session --timeout 5 --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Eval "$1" 2>>logs/eval.log) || return 1
  [[ $out == "(true,"* ]] || return 1
  reply=${out#(true, \'}
  reply=${reply%\')}
}

shell_started() { shell_eval 'Main.layoutManager._startingUp ? null.x : true'; }

start_shell() {
  local attempt=$1 width=$2 height=$3
  export WAYLAND_DISPLAY=tilvero-bench-$attempt
  dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
    DBUS_SYSTEM_BUS_ADDRESS 2>>logs/activation.log || true
  gnome-shell --wayland --headless --unsafe-mode --virtual-monitor "${width}x${height}" \
    --wayland-display "$WAYLAND_DISPLAY" >"logs/gnome-shell-$attempt.log" 2>&1 &
  local shell_pid=$! stuck=0 until=$((SECONDS + 30))
  pids+=("$shell_pid")
  until shell_started; do
    # GNOME Shell 43 now and then hangs in a child it forks while it starts.
    if [[ -n $(pgrep -P "$shell_pid" -x gnome-shell) ]]; then ((++stuck)); else stuck=0; fi
    if ((stuck >= 3 || SECONDS >= until)); then
      # The child holds the shell's bus connection, and with it its name.
      pkill -9 -P "$shell_pid" 2>/dev/null || true
      kill -9 "$shell_pid" 2>/dev/null || true
      return 1
    fi
    sleep 0.3
  done
}

# Notes each window's first frame, by the window's process, beside the
# launch times of the programs the shell starts.
readonly kRecorder="const GLib = imports.gi.GLib;
  if (!global._tilveroBench) {
    const bench = {launched: {}, frames: {}};
    global._tilveroBench = bench;
    global.display.connect('window-created', (display, window) => {
      const pid = window.get_pid(), actor = window.get_compositor_private();
      if (!actor) return;
      const id = actor.connect('first-frame', () => {
        if (!(pid in bench.frames)) bench.frames[pid] = GLib.get_monotonic_time();
        actor.disconnect(id);
      });
    });
  }
  true"

# Launches `$@` from the shell, as the app grid does: $launched_pid.
shell_launch() {
  local name=$1
  shift
  local argv=() arg
  for arg in "$@"; do argv+=("'$arg'"); done
  shell_eval "const Gio = imports.gi.Gio, GLib = imports.gi.GLib;
    const launcher = new Gio.SubprocessLauncher({flags: Gio.SubprocessFlags.NONE});
    launcher.setenv('WAYLAND_DISPLAY', '$WAYLAND_DISPLAY', true);
    launcher.setenv('QT_QPA_PLATFORM', 'wayland', true);
    launcher.setenv('TILVERO_TEST_TRACE', '1', true);
    launcher.set_stdout_file_path('$work/logs/$name.out');
    launcher.set_stderr_file_path('$work/logs/$name.err');
    const launched = GLib.get_monotonic_time();
    const pid = parseInt(launcher.spawnv([$(IFS=,; echo "${argv[*]}")]).get_identifier());
    global._tilveroBench.launched[pid] = launched;
    pid" || return 1
  launched_pid=$reply
}

# Microseconds from the launch of $1 to its first frame, in $reply.
first_frame() {
  shell_eval "const b = global._tilveroBench;
    $1 in b.frames ? b.frames[$1] - b.launched[$1] : null.x"
}

launched_at() { shell_eval "global._tilveroBench.launched[$1]"; }

# Ends the program and waits until it is gone and the desktop is still.
end_program() {
  kill "$1" 2>/dev/null || true
  local until=$((SECONDS + 10))
  while kill -0 "$1" 2>/dev/null && ((SECONDS < until)); do sleep 0.05; done
  kill -9 "$1" 2>/dev/null || true
  sleep 1.5
}

ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }

# One start of KIND, its times appended to figures/KIND (and the marks').
measure() {
  local kind=$1 round=$2 name=$1-$2
  case $kind in
    bare) shell_launch "$name" "$bare" ;;
    portal) shell_launch "$name" "$caller" ;;
    tilvero) shell_launch "$name" "$program" ;;
  esac || inner_fail "the shell did not launch the $kind"
  local pid=$launched_pid
  if [[ $kind == portal ]]; then
    poll grep -q '^caller-answer ' "logs/$name.out" || inner_fail "the portal never answered the caller"
    local answer code start
    read -r _ answer code < <(grep '^caller-answer ' "logs/$name.out")
    ((code == 0)) || inner_fail "the portal refused the caller's screenshot (code $code)"
    launched_at "$pid" || inner_fail "the shell forgot the caller's launch"
    start=$reply
    [[ $round == warm-up ]] || echo $((answer / 1000 - start)) >>figures/portal
    end_program "$pid"
    return
  fi
  poll first_frame "$pid" || inner_fail "the $kind never drew a frame: $(tail -n 3 "logs/$name.err")"
  local took=$reply
  if [[ $round != warm-up ]]; then
    echo "$took" >>figures/"$kind"
    if [[ $kind == tilvero ]]; then
      grep -q '^tilvero-capture portal$' "logs/$name.err" ||
        inner_fail "the program did not take the portal's picture: $(grep tilvero-capture "logs/$name.err")"
      # The peak of its resident memory, by the first frame (in KiB).
      awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" >>figures/memory
      launched_at "$pid"
      local start=$reply mark at
      while read -r _ mark at; do
        echo $((at / 1000 - start)) >>"figures/mark-$mark"
      done < <(grep '^tilvero-mark ' "logs/$name.err")
    fi
  fi
  end_program "$pid"
}

# min / median / max of the microseconds in file $1, in milliseconds.
spread() {
  sort -n "$1" | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%8.1f %8.1f %8.1f\n", v[1] / 1000, m / 1000, v[NR] / 1000 }'
}

median() { spread "$1" | awk '{ print $2 }'; }

inner() {
  local size=$1 runs=$2
  work=$3
  cd "$work"
  program=$work/bin/program bare=$work/bin/bare caller=$work/bin/caller
  pids=()
  trap end_session EXIT
  mkdir -p logs figures

  # shellcheck source=../../tests/sessions/gnome-session.sh
  source "$work/bin/gnome-session.sh"
  start_system_bus
  quiet_gnome_settings "$work/wallpaper.jpg" zoom

  local attempt
  for attempt in 1 2 3 4 5; do
    start_shell "$attempt" "${size%x*}" "${size#*x}" && break
    ((attempt < 5)) || inner_fail "gnome-shell did not start: $(tail -n 5 "logs/gnome-shell-$attempt.log")"
  done
  shell_eval 'Main.overview.hide(); true' || inner_fail "cannot hide the Overview"
  dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
    DBUS_SYSTEM_BUS_ADDRESS 2>>logs/activation.log || true
  poll dbus-send --session --print-reply=literal --dest=org.freedesktop.portal.Desktop \
    /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get \
    string:org.freedesktop.portal.Screenshot string:version >logs/portal.log 2>&1 ||
    inner_fail "the portal offers no Screenshot interface"
  # "yes" for a program started from a terminal, and for the program's own
  # id where the portal knows it.
  local app_id
  for app_id in '' org.tilvero.Tilvero; do
    gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
      --object-path /org/freedesktop/impl/portal/PermissionStore \
      --method org.freedesktop.impl.portal.PermissionStore.SetPermission \
      screenshot true screenshot "$app_id" "['yes']" >>logs/permission.log 2>&1 ||
      inner_fail "cannot store the screenshot permission: $(cat logs/permission.log)"
  done
  shell_eval "$kRecorder" || inner_fail "the shell took no frame recorder: $(tail -n 3 logs/eval.log)"
  sleep 2  # the Overview's closing and the wallpaper's first drawing

  local kind round
  for kind in bare portal tilvero; do measure "$kind" warm-up; done
  for ((round = 1; round <= runs; ++round)); do
    for kind in bare portal tilvero; do measure "$kind" "$round"; done
  done

  echo "GNOME Shell $(gnome-shell --version | awk '{ print $3 }') on Wayland, $size, photo wallpaper, \"yes\" stored, $runs runs:"
  echo "                                  min   median      max   (ms from the launch)"
  printf '  bare window, first frame   %s\n' "$(spread figures/bare)"
  printf '  portal, minimal caller     %s\n' "$(spread figures/portal)"
  printf '  Tilvero, first frame       %s\n' "$(spread figures/tilvero)"
  local mark
  for mark in main screen-requested toolkit-ready window-created screen-answered screen-decoded screen-captured \
    window-shown first-paint; do
    [[ -s figures/mark-$mark ]] && printf '    %-24s %s\n' "$mark" "$(spread "figures/mark-$mark")"
  done
  sort -n figures/memory | awk '{ v[NR] = $1 } END {
    printf "  Tilvero, peak memory by the first frame: %.1f MiB (median)\n", v[int((NR + 1) / 2)] / 1024 }'
  # Round by round: the three starts of a round met the same load.
  paste figures/tilvero figures/bare figures/portal | awk '{ print $1 - $2 - $3 }' >figures/share
  printf '  own share, round by round  %s\n' "$(spread figures/share)"
  awk -v t="$(median figures/tilvero)" -v b="$(median figures/bare)" -v p="$(median figures/portal)" \
    'BEGIN { printf "  own share (Tilvero - bare - portal, medians): %.1f ms\n", t - b - p }'
}

if [[ ${1:-} == --inner ]]; then
  shift
  inner "$@"
  exit 0
fi

# --- Outside -----------------------------------------------------------------

usage() {
  echo "usage: $0 PROGRAM BARE CALLER [--runs N] [--sizes \"WxH ...\"]" >&2
  exit 2
}
(($# >= 3)) || usage
program=$1 bare_binary=$2 caller_binary=$3
shift 3
runs=5 sizes="1920x1080 3840x2160"
while (($# > 0)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    *) usage ;;
  esac
done

for tool in gnome-shell gsettings gdbus dbus-run-session dbus-daemon dbus-send Xwayland; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
compgen -G '/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so' >/dev/null ||
  skip "Qt's Wayland platform plugin (qt6-wayland) is not installed"

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../../tests/sessions/test-user.sh
source "$here/../../tests/sessions/test-user.sh"
# shellcheck source-path=SCRIPTDIR source=../../tests/sessions/private-bus.sh
source "$here/../../tests/sessions/private-bus.sh"
become_test_user "$kUser"

failed=0
for size in $sizes; do
  work=$(mktemp -d "/tmp/tilvero-bench-gnome-$size.XXXXXX")
  chmod 755 "$work"
  mkdir -m 755 "$work/bin"
  cp "$program" "$work/bin/program"
  cp "$bare_binary" "$work/bin/bare"
  cp "$caller_binary" "$work/bin/caller"
  cp "$0" "$work/bin/session.sh"
  cp "$here/../../tests/sessions/gnome-session.sh" "$work/bin/gnome-session.sh"
  cp "$here/../../resources/background.jpg" "$work/wallpaper.jpg"
  chmod 755 "$work/bin"/*
  mkdir -m 700 "$work/run" "$work/home"
  mkdir -m 755 "$work/logs"
  private_bus_config session "unix:path=$work/run/bus" standard >"$work/bus.conf"
  private_bus_config system "unix:path=$work/run/system_bus_socket" none >"$work/system-bus.conf"
  ((${#run_as[@]} == 0)) || chown "$kUser:" "$work" "$work/run" "$work/home" "$work/logs"

  status=0
  setsid "${run_as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/home" USER="$session_user" \
    LOGNAME="$session_user" LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/run" XDG_CURRENT_DESKTOP=GNOME \
    XDG_SESSION_TYPE=wayland XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" NO_AT_BRIDGE=1 GTK_A11Y=none \
    timeout -k 5 900 \
    dbus-run-session --config-file="$work/bus.conf" -- bash "$work/bin/session.sh" --inner "$size" "$runs" "$work" \
    >"$work/logs/session.log" 2>&1 || status=$?

  # Whatever the session left running, found by its runtime directory.
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$work/run"; then
      kill -9 "$pid" 2>/dev/null || true
    fi
  done

  if ((status == 0)); then
    sed -n '/^GNOME Shell/,/own share (/p' "$work/logs/session.log"
    rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work" 2>/dev/null || true; }
  else
    echo "the $size session failed (status $status), kept in $work:"
    tail -n 20 "$work/logs/session.log"
    failed=1
  fi
done
exit "$failed"
