#!/usr/bin/env bash
# The program in a real desktop session, started headless here, seen
# through the desktop's own screenshots.
#
#   desktop-session.sh SESSION SCENARIO PROGRAM PROBE BARE
#
# SESSION is one of
#   gnome-wayland  gnome-shell --wayland --headless --virtual-monitor
#   gnome-x11      gnome-shell --x11 --replace on Xvfb (with GLX)
#   kde-wayland    kwin_wayland --virtual, Plasma's panel (plasmashell) and
#                  the KDE portal backend
#   kde-x11        kwin_x11 --replace and plasmashell on Xvfb
# each on a 1280 x 720 screen whose wallpaper is the coordinate picture
# (every pixel tells where it is), on a session bus of its own, with its
# own XDG_RUNTIME_DIR and HOME; GNOME also gets a stand-in system bus.
#
# SCENARIO "basic": the bare window (the bench's anchor: one frameless
# window of the screen's size) and then the program (a fixed 8 x 4 grid)
# are started while the screen is sampled one screenshot after another.
# Every sample must be the old desktop or the complete puzzle (no fade, no
# zoom, no partial frame; on GNOME Wayland the shell's white flash for the
# portal's screenshot may come before the window); the complete puzzle is full screen, above the top
# bar or panel (every tile's border whole), every tile's inside the desktop
# at one common offset, the label in the hole. Escape (on KDE Wayland,
# where no key can be sent from outside, the window manager's close) ends
# the program with status 0. The time from start to the first complete
# frame of each is printed: a figure, not a check.
# On GNOME Wayland the screenshot permission is stored as "yes" first, and
# on every Wayland desktop the portal is running, but where a scenario
# says otherwise. The other scenarios, each the puzzle alone:
#   first-start-allow, first-start-deny (GNOME Wayland): nothing stored;
#       the shell asks "Allow Applications to Take Screenshots?" and the
#       test clicks Allow or Deny 8 s after the start: the tiles show the
#       desktop (not the question), or are plain;
#   stored-no (GNOME Wayland): "no" stored: plain tiles, no question (the
#       watch sees only the desktop and the puzzle);
#   xwayland (GNOME Wayland): the program on the shell's Xwayland, started
#       without WAYLAND_DISPLAY and XDG_SESSION_TYPE: the desktop, not black;
#   installed (KDE Wayland): the program's desktop entry, as the package
#       installs it, in place before the session starts: KWin's own picture,
#       with no pointer in it;
#   grid-allow, grid-deny, grid-allow-other-focused, grid-deny-other-focused
#       (GNOME 46+ on Wayland): nothing stored, the program started as the
#       app grid starts it, in the systemd scope
#       app-gnome-org.tilvero.Tilvero-N.scope (made by the test under the
#       cgroup2 mount), with no window focused or with another program's
#       window focused: the program's notice comes first, the shell asks
#       "Allow Tilvero to Take Screenshots?", the test answers 4 s after
#       the start. Allow: the tiles show the desktop with no trace of the
#       notice or the question, "yes" is stored under org.tilvero.Tilvero,
#       and a second start (watched from its start, after the bare window)
#       is silent; the time from the answer to the first complete frame is
#       printed. Deny: plain tiles at once;
#   grid-stored-yes, grid-stored-no (GNOME 46+ on Wayland): the answer
#       stored under org.tilvero.Tilvero, the program in the app scope: no
#       notice, no question (the watch sees only the desktop, the shell's
#       flash and the puzzle);
#   two-monitors (GNOME Wayland): two monitors side by side, one wallpaper
#       across both, the second made primary (the top bar goes there, its
#       clock hidden): the puzzle covers the second monitor, its tiles show
#       the second's part of the desktop, and the first is untouched;
#   scale-125, scale-150 (GNOME 46+ on Wayland, Qt 6.8): one 1920 x 1080
#       monitor at 125 % or 150 %, where the toolkit draws at the monitor's
#       resolution: every tile, the first row and column too, shows the
#       desktop at one shift (judged without the layout, which is the
#       toolkit's at such a scale);
#   launched (GNOME Wayland): the program's desktop entry installed, the
#       program started through the shell's own launch (as the app grid
#       and the dash start it): the shell's starting state (its startup
#       sequence) begins before the program's window and ends with it;
#   busy-first-start, busy-first-start-xwayland (KDE Wayland): the portal's
#       backend not started yet and both cores kept busy by the test, the
#       program on Wayland or on KWin's Xwayland: the desktop (on Wayland
#       from the first frame on), never plain or black tiles;
#   two-outputs, two-outputs-xwayland, two-outputs-first-first (KDE
#       Wayland, Plasma 5.27): KWin with two outputs side by side, Virtual-0
#       on the left and Virtual-1 on its right, one wallpaper across both
#       (each desktop shows its own part), the screenshots of the whole
#       desktop; Virtual-1 put first in Plasma's order (kscreen-doctor's
#       priority 1: Plasma's panel goes there) with the program on Wayland
#       or on KWin's Xwayland, or Virtual-0 put first: the puzzle covers the
#       first output, its tiles show that output's part of the desktop, and
#       the other output is untouched (a failure says which output the
#       puzzle covered, if any, and where KWin has its window).
#
# Runs as the system user tilvero-test when started as root. Exit status 0
# passed, 77 skipped (the reason is printed), anything else failed (the logs
# are printed, and everything, screenshots too, is kept).

# Functions are called through poll and the exit trap.
# shellcheck disable=SC2317
set -euo pipefail

readonly kSkip=77
readonly kScreenW=1280 kScreenH=720 kGrid=8x4
readonly kPatience=60  # seconds for anything to happen
readonly kUser=tilvero-test

skip() {
  echo "SKIP: $*"
  exit "$kSkip"
}

# Plasma 6 or 5, by the tools installed.
plasma_version() { if command -v kbuildsycoca6 >/dev/null; then echo 6; else echo 5; fi; }

sessions='gnome-wayland|gnome-x11|kde-wayland|kde-x11'
scenarios='basic|first-start-allow|first-start-deny|stored-no|xwayland|installed|busy-first-start|busy-first-start-xwayland|two-monitors|scale-125|scale-150|launched'
scenarios+='|grid-allow|grid-allow-other-focused|grid-deny|grid-deny-other-focused|grid-stored-yes|grid-stored-no'
scenarios+='|two-outputs|two-outputs-xwayland|two-outputs-first-first'

# --- Inside the session: runs as the session's user, on its own bus --------

poll() { poll_for "$kPatience" "$@"; }

poll_for() {
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < until)) || return 1
    sleep 0.2
  done
}

# The session's processes named $1, found by its runtime directory.
session_processes() {
  local pid
  for pid in $(pgrep -x "$1"); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" && echo "$pid"
  done
  return 0
}

alive() { kill -0 "$1" 2>/dev/null; }

step() { echo "$(date +%T.%N | cut -c1-12) $*"; }

inner_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Microseconds since the epoch, without a fork.
now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }

# The desktop's screenshots: X11's root window, the shell's or KWin's.
shot() { "$probe" shot "$source" "$1" 2>>logs/shot.log; }

desktop_shown() {
  "$probe" desktop "$source" shots/desktop.png 2>shots/desktop.txt
}

# Two screenshots in a row the same: nothing moves on the desktop.
desktop_settled() {
  shot shots/settle-a.png && sleep 0.5 && shot shots/settle-b.png &&
    "$probe" same shots/settle-a.png shots/settle-b.png 2>>logs/settle.log
}

bus_has() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# --- GNOME ---

shell_eval() {
  local reply
  reply=$(gdbus call --session --timeout 5 --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Eval "$1" 2>>logs/eval.log) || return 1
  echo "$reply" >>logs/eval.log
  [[ $reply == "(true,"* ]]
}

shell_started() {
  shell_eval 'Main.layoutManager._startingUp ? null.x : true'
}

# A keyboard of the shell's own (Clutter's virtual input device), made once
# and kept: a key sent through a device made a moment before is lost.
shell_keyboard() {
  shell_eval "const Clutter = imports.gi.Clutter;
    if (!global._tilveroKeyboard) global._tilveroKeyboard = Clutter.get_default_backend().get_default_seat()
      .create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
    true"
}

shell_key() {
  shell_eval "const Clutter = imports.gi.Clutter;
    const d = global._tilveroKeyboard;
    const t = GLib.get_monotonic_time();
    d.notify_keyval(t, Clutter.KEY_$1, Clutter.KeyState.PRESSED);
    d.notify_keyval(t + 20000, Clutter.KEY_$1, Clutter.KeyState.RELEASED);
    true"
}

# The shell's key goes to the window with the keyboard focus, which the shell
# may give the puzzle's window a moment after that window's first frame, and
# only while nothing of the shell's own holds the keyboard: its question,
# once answered, holds it until it has faded out, and an actor of the shell
# with the key focus, or a grab, takes the keys from the focused window.
shell_focused_on() {
  shell_eval "const w = global.display.focus_window, k = global.stage.get_key_focus();
    const g = global.stage.get_grab_actor();
    Main.modalCount === 0 && g === null && (k === null || k === global.stage) && w && w.get_pid() === $1 ?
      true : null.x"
}

shell_focus_owner() {
  gdbus call --session --timeout 5 --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Eval \
    'const w = global.display.focus_window, k = global.stage.get_key_focus(), g = global.stage.get_grab_actor();
     `${w ? `${w.get_title()} (pid ${w.get_pid()})` : "no window"}, ${Main.modalCount} shell dialogs, the keys to ${
       k === null || k === global.stage ? "the window" : `the shell (${k.toString()})`}, ${
       g === null ? "no grab" : `a grab by ${g.toString()}`}` ' 2>&1
}

start_shell() {
  local attempt=$1 log=logs/gnome-shell-$1.log
  if [[ $session == gnome-wayland ]]; then
    export XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=tilvero-gnome-$attempt
  else
    export XDG_SESSION_TYPE=x11
  fi
  # What the shell starts at once (GNOME 48: its X11 frames helper, which
  # starts the portal) must already find the display.
  dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
    DBUS_SYSTEM_BUS_ADDRESS 2>>logs/activation.log || true
  if [[ $session == gnome-wayland ]]; then
    local monitors=(--virtual-monitor "${monitor_w}x${monitor_h}")
    [[ $scenario == two-monitors ]] && monitors+=(--virtual-monitor "${monitor_w}x${monitor_h}")
    gnome-shell --wayland --headless --unsafe-mode "${monitors[@]}" \
      --wayland-display "$WAYLAND_DISPLAY" >"$log" 2>&1 &
  else
    gnome-shell --x11 --replace --unsafe-mode >"$log" 2>&1 &
  fi
  local shell_pid=$! stuck=0 until=$((SECONDS + 30))
  pids+=("$shell_pid")
  until shell_started; do
    # The hang shows as a child that is still gnome-shell, not yet the
    # program it was forked to start.
    if [[ -n $(pgrep -P "$shell_pid" -x gnome-shell) ]]; then ((++stuck)); else stuck=0; fi
    ((stuck < 3 && SECONDS < until)) || return 1
    sleep 0.3
  done
}

start_gnome() {
  # shellcheck source=../sessions/gnome-session.sh
  source "$work/bin/gnome-session.sh"
  start_system_bus
  local options=centered
  [[ $scenario == two-monitors ]] && options=spanned
  if [[ $scenario == launched ]]; then
    # The entry starts the program through a script that keeps its output.
    printf '#!/bin/sh\nexec env TILVERO_TEST_TRACE=1 %s >%s 2>&1\n' "$program" "$work/logs/puzzle.log" \
      >"$HOME/launched"
    chmod 755 "$HOME/launched"
    program=$HOME/launched
    mkdir -p "$HOME/.local/share/applications"
    install_program
  fi
  quiet_gnome_settings "$work/wallpaper.png" "$options"
  # Fractional scales draw at the monitor's own resolution only so.
  if [[ $scenario == scale-* ]]; then
    gsettings set org.gnome.mutter experimental-features "['scale-monitor-framebuffer']" 2>>logs/gsettings.log ||
      inner_fail "cannot switch on fractional scaling: $(cat logs/gsettings.log)"
  fi
  step "starting gnome-shell"
  [[ $session == gnome-x11 ]] && start_xvfb
  # Now and then gnome-shell 43 hangs while it starts: the child it forks
  # to start the input method daemon runs JavaScript before it starts the
  # program, and waits for ever on a lock it inherited; the shell waits for
  # the child. It is started again then, up to five times.
  local attempt
  for attempt in 1 2 3 4 5; do
    start_shell "$attempt" && break
    echo "gnome-shell did not start (attempt $attempt): $(tail -n 3 "logs/gnome-shell-$attempt.log")"
    ((attempt < 5)) || inner_fail "gnome-shell did not start five times: $(tail -n 5 "logs/gnome-shell-$attempt.log")"
    local shell
    for shell in $(session_processes gnome-shell) $(session_processes Xwayland); do kill -9 "$shell" 2>/dev/null || true; done
  done
  if [[ $scenario == scale-* ]]; then
    set_monitor_scale "$(awk -v p="${scenario#scale-}" 'BEGIN { print p / 100 }')"
    poll monitor_scaled || inner_fail "Mutter never took the scale $monitor_scale: $(tail -n 3 logs/monitors.log)"
  fi
  # The Wayland session opens in the Overview.
  shell_eval 'Main.overview.hide(); true' || inner_fail "cannot hide the Overview"
  shell_keyboard || inner_fail "cannot make a keyboard in the shell"
  dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
    DBUS_SYSTEM_BUS_ADDRESS 2>>logs/activation.log || true
}

# --- KDE ---

kwin_script() {
  local file=$work/kwin-script-$RANDOM.js id
  echo "$1" >"$file"
  id=$(dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.loadScript \
    "string:$file" "string:tilvero-test-$RANDOM" 2>>logs/kwin-script.log | sed -n 's/.*int32 //p')
  [[ -n $id && $id != -1 ]] || return 1
  # Runs the scripts loaded and not yet running: this one.
  dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start \
    >>logs/kwin-script.log 2>&1
}

# KWin 6 lists its windows with windowList, KWin 5 with clientList.
readonly kKWinWindows='(workspace.windowList ? workspace.windowList() : workspace.clientList())'

kwin_close() {
  kwin_script "$kKWinWindows.forEach(function (c) { if (c.pid == $1) c.closeWindow(); });"
}

# Whether KWin takes screenshots: KWin 6 drawing in software (no GPU render
# node) offers no org.kde.KWin.ScreenShot2, and the KDE portal then gets no
# picture either.
kwin_offers_screenshots() {
  dbus-send --session --print-reply --dest=org.kde.KWin /org/kde/KWin/ScreenShot2 \
    org.freedesktop.DBus.Introspectable.Introspect 2>/dev/null | grep -q 'interface name="org.kde.KWin.ScreenShot2"'
}

# KWin's own account of the windows, bottom to top, into
# logs/kwin-stack.txt: index, pid, dock, full screen, frame geometry;
# printed by a script into KWin's log.
kwin_stacking() {
  local tag=$RANDOM$RANDOM
  kwin_script "workspace.stackingOrder.forEach(function (w, i) {
      const g = w.frameGeometry;
      print('tilvero-stack $tag ' + i + ' ' + w.pid + ' ' + w.dock + ' ' + w.fullScreen + ' ' +
            g.x + ' ' + g.y + ' ' + g.width + ' ' + g.height);
    });" || return 1
  poll grep -q "tilvero-stack $tag " logs/kwin.log || return 1
  sleep 0.3
  grep -o "tilvero-stack $tag .*" logs/kwin.log | cut -d' ' -f3- >logs/kwin-stack.txt
}

# Where no screenshot can be had, the puzzle is judged by what KWin says of
# its window and by what the program says of its start: full screen, above
# the panel, plain tiles within the usual limit, KWin's close ends it.
run_blind() {
  [[ $scenario == basic ]] || inner_fail "only the basic scenario runs where KWin takes no screenshots"
  content=blank
  # shellcheck disable=SC2046
  launch puzzle $(the_program)
  poll grep -q '^tilvero-mark window-shown' logs/puzzle.log || inner_fail "the puzzle never showed: $(tail -n 5 logs/puzzle.log)"
  grep -qx 'tilvero-capture none' logs/puzzle.log || inner_fail "a picture came after all: $(grep tilvero-capture logs/puzzle.log)"
  local started shown
  started=$(sed -n 's/^tilvero-mark main //p' logs/puzzle.log)
  shown=$(sed -n 's/^tilvero-mark window-shown //p' logs/puzzle.log)
  local waited=$(((shown - started) / 1000000))
  echo "$scenario puzzle: plain tiles shown $waited ms after the program's start" | tee -a logs/figures.txt
  ((waited < 10000)) || inner_fail "plain tiles only after $waited ms"
  # The window manager may take a moment to make it full screen.
  local until=$((SECONDS + kPatience)) ours=
  while ((SECONDS < until)); do
    kwin_stacking || inner_fail "KWin's script did not run: $(tail -n 3 logs/kwin-script.log)"
    ours=$(awk -v pid="$launched_pid" '$2 == pid' logs/kwin-stack.txt | tail -n 1)
    [[ $ours == *" true 0 0 $kScreenW $kScreenH" ]] && break
    sleep 0.5
  done
  [[ $ours == *" true 0 0 $kScreenW $kScreenH" ]] || inner_fail "the puzzle is not full screen: ${ours:-no window}"
  # Above the panel: after every dock in the last listing.
  local ours_at=${ours%% *} dock
  dock=$(awk '$3 == "true" { print $1 }' logs/kwin-stack.txt | sort -n | tail -n 1)
  [[ -n $dock ]] || inner_fail "KWin lists no panel"
  ((ours_at > dock)) || inner_fail "the puzzle ($ours_at) is below the panel ($dock)"
  step "the puzzle is full screen above the panel: $ours"
  end_program
}


# Succeeds once the desktop is there to take the wallpaper: until then
# the script finds no desktop and says so.
plasma_wallpaper() {
  # On two outputs each desktop shows its own part of the picture, found by
  # where its screen lies.
  local image="'file://$work/wallpaper.png'"
  [[ $scenario == two-outputs* ]] && image="'file://$work/wallpaper-' + screenGeometry(d.screen).x + '.png'"
  dbus-send --session --print-reply --dest=org.kde.plasmashell /PlasmaShell org.kde.PlasmaShell.evaluateScript \
    "string:print('desktops: ' + desktops().length);
     desktops().forEach(function (d) {
       d.wallpaperPlugin = 'org.kde.image';
       d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];
       d.writeConfig('FillMode', 6);
       d.writeConfig('Image', $image);
       print('screen ' + d.screen + ': ' + $image);
     });" >logs/plasma-script.txt 2>&1
  cat logs/plasma-script.txt >>logs/plasma-script.log
  grep -q 'desktops: [1-9]' logs/plasma-script.txt
}

start_kde() {
  export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=$plasma_version
  mkdir -p "$HOME/Pictures" "$HOME/.local/share/applications"
  # KWin's screenshots go only to programs whose desktop entry asks for
  # them, found by the executable.
  cat >"$HOME/.local/share/applications/tilvero-desktop-probe.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Tilvero desktop probe
Exec=$probe
NoDisplay=true
X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2
EOF
  [[ $scenario == installed ]] && install_program
  "kbuildsycoca$plasma_version" >logs/kbuildsycoca.log 2>&1 ||
    inner_fail "kbuildsycoca$plasma_version failed: $(tail -n 3 logs/kbuildsycoca.log)"
  step "starting KWin"
  if [[ $session == kde-wayland ]]; then
    export XDG_SESSION_TYPE=wayland
    local outputs=()
    [[ $scenario == two-outputs* ]] && outputs=(--output-count 2)
    # /usr/bin/kwin_wayland carries a file capability that a container may
    # not grant: a plain copy of the same name runs.
    QT_LOGGING_RULES=kwin_scripting.debug=true "$work/bin/kwin_wayland" --virtual --width "$kScreenW" --height "$kScreenH" "${outputs[@]}" \
      --xwayland --no-lockscreen --socket tilvero-kwin >logs/kwin.log 2>&1 &
    pids+=($!)
    poll test -S "$XDG_RUNTIME_DIR/tilvero-kwin" || inner_fail "KWin opened no Wayland socket"
    export WAYLAND_DISPLAY=tilvero-kwin
    poll bus_has org.kde.KWin || inner_fail "KWin is not on the bus"
    # The services the bus starts (the activity manager, the portal) are
    # Qt programs of this session too.
    dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
      KDE_FULL_SESSION KDE_SESSION_VERSION QT_QPA_PLATFORM=wayland 2>>logs/activation.log || true
    QT_QPA_PLATFORM=wayland plasmashell >logs/plasmashell.log 2>&1 &
    pids+=($!)
  else
    export XDG_SESSION_TYPE=x11
    start_xvfb
    kwin_x11 --replace >logs/kwin.log 2>&1 &
    pids+=($!)
    poll bus_has org.kde.KWin || inner_fail "KWin is not on the bus"
    dbus-update-activation-environment DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
      KDE_FULL_SESSION KDE_SESSION_VERSION QT_QPA_PLATFORM=xcb 2>>logs/activation.log || true
    QT_QPA_PLATFORM=xcb plasmashell >logs/plasmashell.log 2>&1 &
    pids+=($!)
  fi
  poll bus_has org.kde.plasmashell || inner_fail "plasmashell is not on the bus: $(tail -n 5 logs/plasmashell.log)"
  poll plasma_wallpaper || inner_fail "cannot set Plasma's wallpaper: $(tail -n 5 logs/plasma-script.log)"
}

# --- X11 ---

start_xvfb() {
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 "${kScreenW}x${kScreenH}x24" +extension GLX -nolisten tcp \
    >logs/xvfb.log 2>&1 &
  pids+=($!)
  local number
  read -r -t "$kPatience" -u "$display_fd" number || inner_fail "Xvfb did not start: $(tail -n 3 logs/xvfb.log)"
  export DISPLAY=:$number
}

# --- The program and the bare window ---

# How a program of the session is started: the platform's variables
# (platform_env, for env) and what its tiles show (content).
platform_env=()
content=picture
# The app grid's way: the program's process moved into its app scope before
# it runs (by the outer part of this script, which may move processes).
in_app_scope=()
app_scope_on() {
  # shellcheck disable=SC2016
  in_app_scope=(bash -c 'echo $$ >"$0"; until [[ -e $0.$$ ]]; do sleep 0.02; done; exec "$@"' "$work/to-app-scope")
}

program_env() {
  if ((${#platform_env[@]} > 0)); then
    printf '%s\n' "${platform_env[@]}"
  elif [[ $session == *-wayland ]]; then
    echo QT_QPA_PLATFORM=wayland
  else
    echo QT_QPA_PLATFORM=xcb
  fi
}

# --- GNOME: its monitors, as Mutter's display settings have them ---

mutter_display() {
  gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path /org/gnome/Mutter/DisplayConfig \
    --method "org.gnome.Mutter.DisplayConfig.$1" "${@:2}"
}

# Mutter's monitors as they are now, in logs/monitor-state.txt.
mutter_state() { mutter_display GetCurrentState >logs/monitor-state.txt 2>>logs/monitors.log; }

# Of that state: its serial; the connectors and their modes, "CONNECTOR
# MODE" a line, in the order Mutter lists its monitors.
mutter_serial() { sed -n 's/^(uint32 \([0-9]*\),.*/\1/p' logs/monitor-state.txt; }
monitor_modes() {
  grep -oP "\(\('[^']*', '[^']*', '[^']*', '[^']*'\), \[\('[^']*'" logs/monitor-state.txt |
    sed "s/^(('\([^']*\)'.*\[('\([^']*\)'$/\1 \2/"
}

# Mutter's logical monitors set to $1, for this session only.
apply_monitors() {
  mutter_display ApplyMonitorsConfig "$(mutter_serial)" 1 "$1" "@a{sv} {}" >>logs/monitors.log 2>&1
}

# The second of two monitors, right of the first, made primary (GNOME puts
# its top bar there).
make_second_monitor_primary() {
  local modes
  mutter_state || inner_fail "Mutter tells no monitors: $(tail -n 3 logs/monitors.log)"
  mapfile -t modes < <(monitor_modes)
  ((${#modes[@]} == 2)) || inner_fail "Mutter lists ${#modes[@]} monitors, not 2: $(cat logs/monitor-state.txt)"
  echo "monitors: ${modes[*]}" >>logs/monitors.log
  local first second
  read -r -a first <<<"${modes[0]}"
  read -r -a second <<<"${modes[1]}"
  apply_monitors "[(0, 0, 1.0, 0, false, [('${first[0]}', '${first[1]}', @a{sv} {})]), ($kScreenW, 0, 1.0, 0, true, [('${second[0]}', '${second[1]}', @a{sv} {})])]" ||
    inner_fail "Mutter took no new monitor setting: $(tail -n 3 logs/monitors.log)"
  second_primary=${second[0]}
}

second_monitor_primary() {
  mutter_state && grep -qP "\($kScreenW, 0, [0-9.]+, (uint32 )?0, true, \[\('$second_primary'" logs/monitor-state.txt
}

# The one monitor at the scale Mutter offers nearest to $1 (1.25: Mutter
# lists 1.2499...).
set_monitor_scale() {
  local connector mode scale
  mutter_state || inner_fail "Mutter tells no monitors: $(tail -n 3 logs/monitors.log)"
  read -r connector mode < <(monitor_modes)
  scale=$(grep -oP "\('\Q$mode\E', \d+, \d+, [\d.]+, [\d.]+, \[\K[^\]]*" logs/monitor-state.txt | head -n 1 | tr ',' '\n' |
    awk -v w="$1" '{ d = $1 - w; if (d < 0) d = -d; if (best == "" || d < bd) { best = $1; bd = d } } END { print best }')
  [[ -n $scale ]] || inner_fail "Mutter offers no scales for $mode: $(cat logs/monitor-state.txt)"
  echo "monitor $connector $mode at scale $scale" >>logs/monitors.log
  apply_monitors "[(0, 0, $scale, 0, true, [('$connector', '$mode', @a{sv} {})])]" ||
    inner_fail "Mutter took no scale $scale: $(tail -n 3 logs/monitors.log)"
  monitor_scale=$scale
}

monitor_scaled() { mutter_state && grep -qF "[(0, 0, $monitor_scale, uint32 0, true" logs/monitor-state.txt; }

puzzle_at_one_shift() {
  alive "$launched_pid" || inner_fail "the puzzle ended before its time: $(tail -n 5 logs/puzzle.log)"
  shot shots/now.png && "$probe" one-shift shots/now.png 2>shots/shift.txt
}

# GNOME at 125 % or 150 % on a 1920 x 1080 monitor, where the toolkit draws
# at the monitor's resolution (Qt 6.8 does; Qt 6.4 draws at 200 % and
# GNOME scales that down): every tile, the first row and column too, shows
# the desktop at one shift.
run_scaled() {
  step "the monitor is at scale $monitor_scale"
  # shellcheck disable=SC2046
  launch puzzle $(the_program)
  poll puzzle_at_one_shift || inner_fail "the puzzle never showed the desktop at one shift: $(cat shots/shift.txt)"
  grep -qx 'tilvero-capture portal' logs/puzzle.log ||
    inner_fail "the picture did not come from the portal: $(grep tilvero-capture logs/puzzle.log)"
  step "every tile shows the desktop at one shift: $(cat shots/shift.txt)"
  end_program
}
run_scale_125() { run_scaled; }
run_scale_150() { run_scaled; }

# --- A start as the shell's app grid and dash make it ---

# What the shell's startup sequences and new windows do from now on, kept
# in the shell with the monotonic time (ms): "sequence MS ID COMPLETED" and
# "window MS PID".
watch_launch() {
  shell_eval "global._tilveroLaunch = [];
    const now = () => Math.round(GLib.get_monotonic_time() / 1000);
    imports.gi.Shell.WindowTracker.get_default().connect('startup-sequence-changed', (t, seq) =>
      global._tilveroLaunch.push(\`sequence \${now()} \${seq.get_id()} \${seq.get_completed()}\`));
    global.display.connect('window-created', (d, w) =>
      global._tilveroLaunch.push(\`window \${now()} \${w.get_pid()}\`));
    true"
}

launch_record() {
  gdbus call --session --timeout 5 --dest org.gnome.Shell --object-path /org/gnome/Shell --method org.gnome.Shell.Eval \
    'global._tilveroLaunch.join(";")' 2>>logs/eval.log | sed -n "s/^(true, '\"\(.*\)\"')$/\1/p" | tr ';' '\n'
}

startup_sequences() {
  gdbus call --session --timeout 5 --dest org.gnome.Shell --object-path /org/gnome/Shell --method org.gnome.Shell.Eval \
    'imports.gi.Shell.WindowTracker.get_default().get_startup_sequences().length' 2>>logs/eval.log | sed -n "s/^(true, '\(.*\)')$/\1/p"
}

no_startup_sequence() { [[ $(startup_sequences) == 0 ]]; }

# The program's window is up and the shell's launch is over. The record is
# read after no sequence is left, so that it holds the sequence's end: read
# before, it could miss an end that came between the two questions.
launched_and_shown() {
  launched_pid=$(session_processes program | head -n 1)
  [[ -n $launched_pid ]] && no_startup_sequence && launch_record >logs/launch.txt &&
    grep -q "^window [0-9]* $launched_pid\$" logs/launch.txt
}

# Started through the shell's own launch of the installed entry (as a click
# in the app grid or the dash starts it), with StartupNotify: the shell
# shows its starting state from the launch, and not after the program's
# window appears: the startup sequence begins before the window and is over
# by the time the window shows, long before the shell would give up on it
# by itself (15 s). GNOME may end it itself while it takes the screen's
# picture for the program, before the window; else the program's window
# ends it, handing back the launch's token as it shows.
run_launched() {
  poll desktop_settled || inner_fail "the desktop did not settle"
  watch_launch || inner_fail "cannot watch the shell's launches: $(tail -n 3 logs/eval.log)"
  shell_eval "imports.gi.Shell.AppSystem.get_default().lookup_app('org.tilvero.Tilvero.desktop').activate(); true" ||
    inner_fail "the shell did not launch the installed entry: $(tail -n 3 logs/eval.log)"
  step "launched through the shell"
  poll launched_and_shown || inner_fail "the window never showed with the launch over: $(cat logs/launch.txt)"
  local began ended window
  began=$(awk '$1 == "sequence" && $4 == "false" { print $2; exit }' logs/launch.txt)
  ended=$(awk '$1 == "sequence" && $4 == "true" { print $2; exit }' logs/launch.txt)
  window=$(awk -v pid="$launched_pid" '$1 == "window" && $3 == pid { print $2; exit }' logs/launch.txt)
  [[ -n $began ]] || inner_fail "the shell showed no starting state: $(cat logs/launch.txt)"
  [[ -n $ended ]] || inner_fail "the starting state never ended: $(cat logs/launch.txt)"
  ((began <= window)) || inner_fail "the starting state began after the window: $(cat logs/launch.txt)"
  # The shell gives up on a launch after 15 s: an end that late is no end of
  # the program's making.
  ((ended - window < 5000)) || inner_fail "the starting state outlived the window by $((ended - window)) ms"
  local end="$((window - ended)) ms before it"
  ((ended > window)) && end="$((ended - window)) ms after it"
  echo "launched: the starting state began $((window - began)) ms before the window and ended $end" |
    tee -a logs/figures.txt
  shell_key Escape || inner_fail "the shell did not take the key"
  poll bash -c "! kill -0 $launched_pid 2>/dev/null" || inner_fail "the program did not end"
  launched_pid=
}

# --- Two monitors or outputs side by side, each of the screen's size ---

# The screenshot shots/NAME.png cut in two: the left monitor's half,
# shots/NAME-left.png, and the right one's, shots/NAME-right.png. Fails,
# saying so, where the screenshot is not of both.
split_shot() {
  "$probe" crop "shots/$1.png" "shots/$1-left.png" 0 0 "$kScreenW" "$kScreenH" &&
    "$probe" crop "shots/$1.png" "shots/$1-right.png" "$kScreenW" 0 "$kScreenW" "$kScreenH"
}

other_half() { if [[ $1 == left ]]; then echo right; else echo left; fi; }

# What the session calls the monitor of a half.
half_name() {
  if [[ $session == kde-* ]]; then
    if [[ $1 == left ]]; then echo "Virtual-0 (the left output)"; else echo "Virtual-1 (the right output)"; fi
  else
    if [[ $1 == left ]]; then echo "the first monitor (left)"; else echo "the second monitor (right)"; fi
  fi
}

# Whether the last screenshot's SIDE half (left or right) shows the puzzle
# over that half of the desktop as shots/before.png showed it; the probe's
# verdict in shots/board-SIDE.txt. Further arguments are the probe's board
# options.
half_is_puzzle() {
  local side=$1 origin=0
  shift
  [[ $side == right ]] && origin=$kScreenW
  "$probe" board "shots/now-$side.png" "shots/before-$side.png" --grid "$kGrid" --origin "$origin,0" "$@" \
    2>"shots/board-$side.txt"
}

half_shows_puzzle() {
  alive "$launched_pid" || inner_fail "the puzzle ended before its time: $(tail -n 5 logs/puzzle.log)"
  shot shots/now.png && split_shot now 2>>logs/shot.log && half_is_puzzle "$@"
}

# Where the window manager has the program's window, in words.
window_place() {
  [[ $session == kde-* ]] || return 0
  local ours
  kwin_windows || return 0
  ours=$(awk -v pid="$launched_pid" '$1 == pid { print $4 "," $5 " " $6 "x" $7 }' logs/kwin-windows.txt | tail -n 1)
  echo "; KWin has the program's window at ${ours:-no place: KWin lists no window of it}"
}

# Judges the program started on two monitors side by side with the one of
# the SIDE half first: the puzzle covers that half, every tile shows that
# half of the desktop (shots/before.png), and the other half is untouched.
# Further arguments are the probe's board options. Where the puzzle does
# not come, says where it was: over the other half, or over neither.
puzzle_covers_half() {
  local side=$1 other chosen="which is first"
  shift
  other=$(other_half "$side")
  [[ $session == gnome-* ]] && chosen="the primary monitor"
  if ! poll half_shows_puzzle "$side" "$@"; then
    local seen
    if half_is_puzzle "$other" "$@"; then
      seen="the puzzle covers $(half_name "$other") instead, showing its part of the desktop: $(cat "shots/board-$other.txt")"
    elif "$probe" same shots/now-left.png shots/before-left.png 2>/dev/null &&
      "$probe" same shots/now-right.png shots/before-right.png 2>/dev/null; then
      seen="both halves still show the desktop as before: the puzzle is on neither"
    else
      seen="the puzzle is on neither output as start-up lays it out; over $(half_name "$side"): $(cat "shots/board-$side.txt")
over $(half_name "$other"): $(cat "shots/board-$other.txt")"
    fi
    inner_fail "the puzzle never covered $(half_name "$side"), $chosen: $seen$(window_place) (the screenshot: shots/now.png)"
  fi
  "$probe" same "shots/now-$other.png" "shots/before-$other.png" 2>"shots/same-$other.txt" ||
    inner_fail "$(half_name "$other") changed under the puzzle on $(half_name "$side"): $(cat "shots/same-$other.txt")"
  step "the puzzle covers $(half_name "$side"): $(cat "shots/board-$side.txt"); $(half_name "$other") is untouched"
}

# GNOME with two monitors side by side, the second primary: the puzzle
# covers the second, its tiles show the second's part of the desktop, and
# the first monitor is untouched. The top bar's clock is hidden, so that
# the desktop stays as it was while the puzzle is judged against it.
run_two_monitors() {
  make_second_monitor_primary
  poll second_monitor_primary || inner_fail "Mutter never made $second_primary primary: $(tail -n 3 logs/monitors.log)"
  shell_eval 'Main.panel.statusArea.dateMenu.hide(); true' || inner_fail "cannot hide the clock"
  poll desktop_settled || inner_fail "the desktop never settled on two monitors"
  cp shots/settle-b.png shots/before.png
  split_shot before 2>>logs/shot.log || inner_fail "cannot cut the screenshot in two: $(tail -n 3 logs/shot.log)"
  step "the second monitor, $second_primary, is primary"
  # shellcheck disable=SC2046
  launch puzzle $(the_program)
  puzzle_covers_half right
  end_program
}

# Starts `$@` in the session's environment (with program_env) in the
# background: sets launched_pid and launched_at (microseconds).
launch() {
  local what=$1
  shift
  local vars
  mapfile -t vars < <(program_env)
  launched_at=$(now_us)
  env "${vars[@]}" "${in_app_scope[@]}" "$@" >"logs/$what.log" 2>&1 &
  launched_pid=$!
}

the_program() {
  echo env TILVERO_TEST_GRID=$kGrid TILVERO_TEST_TRACE=1 ASAN_OPTIONS=detect_leaks=0 "$program"
}

# Starts `$@` while the screen is sampled: WHAT (bare or puzzle) names the
# complete frame. Sets launched_pid and first_frame_ms.
launch_watched() {
  local what=$1
  shift
  mkdir -p "shots/$what"
  shot "shots/$what/before.png" || inner_fail "no screenshot before the $what started: $(tail -n 3 logs/shot.log)"
  "$probe" watch "$source" "$what" "shots/$what/before.png" "shots/$what" 90 --grid "$kGrid" \
    --content "$content" "${ignore[@]}" "${flash[@]}" >"logs/watch-$what.txt" 2>"shots/$what/watch.txt" &
  local watch_pid=$!
  poll test -e "shots/$what/ready" || inner_fail "the screen watch did not start: $(cat "shots/$what/watch.txt")"
  launch "$what" "$@"
  while alive "$watch_pid"; do
    if ! alive "$launched_pid"; then
      kill "$watch_pid" 2>/dev/null || true
      inner_fail "the $what ended before its time: $(grep -v '^tilvero-' "logs/$what.log" | tail -n 5)"
    fi
    sleep 0.2
  done
  local status=0
  wait "$watch_pid" || status=$?
  if ((status != 0)); then
    tail -n 3 "logs/watch-$what.txt" >&2
    if ((status == 3)); then
      inner_fail "the $what never showed a complete frame ($content): $(cat "shots/$what/watch.txt")"
    fi
    inner_fail "the screen showed something other than the old desktop or the complete $what ($content), kept in shots/$what:
$(cat "shots/$what/watch.txt")"
  fi
  local complete
  complete=$(sed -n 's/^first-complete //p' "logs/watch-$what.txt")
  local begun=${complete% *} taken=${complete#* }
  first_frame_ms=$(((taken / 1000 - launched_at) / 1000))
  local sampled=$(((taken - begun) / 1000000))
  echo "$scenario $what: first complete frame $first_frame_ms ms after start (the sample took $sampled ms);" \
    "$(grep '^samples' "logs/watch-$what.txt")" | tee -a logs/figures.txt
}

wait_exit() {
  local pid=$1 until=$((SECONDS + kPatience))
  while alive "$pid" && ((SECONDS < until)); do sleep 0.2; done
  ! alive "$pid"
}

# Escape, or on KDE Wayland (where no key reaches a Wayland client from
# outside) the window manager's close, ends the program with status 0.
end_program() {
  local pid=$launched_pid
  step "ending the program"
  if [[ $session == kde-wayland ]]; then
    kwin_close "$pid" || inner_fail "KWin's script did not run"
  elif [[ $session == gnome-wayland ]]; then
    poll shell_focused_on "$pid" ||
      inner_fail "the puzzle's window never had the keyboard to itself (the focus: $(shell_focus_owner))"
    shell_key Escape || inner_fail "the shell did not take the key"
  else
    "$probe" key Escape || inner_fail "XTEST did not take the key"
  fi
  if ! wait_exit "$pid"; then
    local seen
    seen=$(grep -E '^tilvero-(key|active) ' logs/puzzle.log | tr '\n' ';' || true)
    [[ $session == gnome-wayland ]] && seen+=" the shell's focus: $(shell_focus_owner)"
    inner_fail "the program did not end (what it saw of keys and activation: ${seen:-nothing})"
  fi
  local status=0
  wait "$pid" || status=$?
  launched_pid=
  ((status == 0)) || inner_fail "the program ended with status $status: $(tail -n 5 logs/puzzle.log)"
}

# The frame SHOT against the desktop before the program and after it (a
# panel's clock may have turned in between).
final_board() {
  local frame=$1
  poll desktop_settled || inner_fail "the desktop did not come back after the puzzle"
  cp shots/settle-b.png shots/puzzle/after.png
  "$probe" board "$frame" shots/puzzle/before.png shots/puzzle/after.png \
    --grid "$kGrid" --content "$content" "${ignore[@]}" 2>shots/puzzle/board.txt ||
    inner_fail "$frame is not the puzzle ($content tiles) as start-up lays it out: $(cat shots/puzzle/board.txt)"
  step "the puzzle passed: $(cat shots/puzzle/board.txt); $(grep -m1 tilvero-capture logs/puzzle.log || true)"
}

# The puzzle from launch to its end, watched from launch; on Xwayland
# (watch_first_frame=0) judged once it shows: there the compositor may show
# an X window's blank buffer for a frame before its first paint.
run_puzzle() {
  if ((watch_first_frame)); then
    # shellcheck disable=SC2046
    launch_watched puzzle $(the_program)
    end_program
    final_board shots/puzzle/first-complete.png
    return
  fi
  mkdir -p shots/puzzle
  shot shots/puzzle/before.png || inner_fail "no screenshot before the start"
  # shellcheck disable=SC2046
  launch puzzle $(the_program)
  poll board_shows || inner_fail "the puzzle never showed $content tiles: $(cat shots/puzzle/now.txt)"
  cp shots/puzzle/now.png shots/puzzle/shown.png
  end_program
  final_board shots/puzzle/shown.png
}

run_basic() {
  bare_rounds
  run_puzzle
}

# The bare window: the figure to measure start-up against. Twice: the
# first start also loads Qt from the disk for the ones after it.
bare_rounds() {
  local round scope=("${in_app_scope[@]}")
  in_app_scope=()
  for round in cold warm; do
    launch_watched bare "$bare"
    kill "$launched_pid" 2>/dev/null || true
    wait "$launched_pid" 2>/dev/null || true
    launched_pid=
    sed -i "\$s/^$scenario bare:/$scenario bare ($round):/" logs/figures.txt
    poll desktop_settled || inner_fail "the desktop did not come back after the bare window"
    rm -rf shots/bare
  done
  in_app_scope=("${scope[@]}")
}

# --- GNOME's screenshot permission ---

# The app id the portal keeps the program's answer under: its own where the
# portal has a registry (the program registers) or the program runs in its
# app scope, else '' (every program outside a sandbox).
portal_has_registry() {
  gdbus introspect --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop \
    2>>logs/portal.log | grep -q 'interface org.freedesktop.host.portal.Registry'
}

permission_app_id() {
  if [[ $scenario == grid-* ]] || portal_has_registry; then echo org.tilvero.Tilvero; fi
}

stored_permission() {
  gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
    --object-path /org/freedesktop/impl/portal/PermissionStore \
    --method org.freedesktop.impl.portal.PermissionStore.Lookup screenshot screenshot 2>>logs/permission.log
}

set_permission() {
  gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
    --object-path /org/freedesktop/impl/portal/PermissionStore \
    --method org.freedesktop.impl.portal.PermissionStore.SetPermission \
    screenshot true screenshot "$(permission_app_id)" "['$1']" >>logs/permission.log 2>&1 ||
    inner_fail "cannot store the screenshot permission: $(cat logs/permission.log)"
}

# The shell's button labelled $1 in a dialog: found, or clicked.
readonly kFindButton="function find(a, label) {
    if (a instanceof imports.gi.St.Button && a.label === label && a.mapped) return a;
    for (const c of a.get_children()) { const f = find(c, label); if (f) return f; }
    return null;
  }"
dialog_asks() { shell_eval "$kFindButton; find(global.stage, '$1') ? true : null.x"; }
dialog_answer() { shell_eval "$kFindButton; find(global.stage, '$1').emit('clicked', 1); true"; }

board_shows() {
  shot_before=${shot_at:-0}
  shot_at=$(now_us)
  shot shots/puzzle/now.png && "$probe" board shots/puzzle/now.png shots/puzzle/before.png --grid "$kGrid" \
    --content "$content" --tolerance 4000 "${ignore[@]}" 2>shots/puzzle/now.txt
}

# The first start, with nothing stored: the shell asks, the test answers
# ANSWER (Allow or Deny) only 8 s after the start, as a user who reads the
# question first.
# Waits for the shell's question about screenshots, then answers it ANSWER
# (allow, deny) once SECONDS have passed since the program's launch.
answer_question() {
  local answer=$1 seconds=$2
  poll dialog_asks "$answer" ||
    inner_fail "the shell never asked for the screenshot permission: $(tail -n 5 logs/gnome-shell-*.log)"
  step "the shell asks"
  local answer_at=$((launched_at + seconds * 1000000))
  while (($(now_us) < answer_at)); do sleep 0.05; done
  alive "$launched_pid" || inner_fail "the program ended while the question was open: $(tail -n 5 logs/puzzle.log)"
  dialog_answer "$answer" || inner_fail "cannot answer $answer"
}

first_start() {
  local answer=$1
  mkdir -p shots/puzzle
  shot shots/puzzle/before.png || inner_fail "no screenshot before the start"
  # shellcheck disable=SC2046
  launch puzzle $(the_program)
  answer_question "$answer" 8
  step "answered $answer"
  poll board_shows || inner_fail "the puzzle never showed $content tiles after $answer: $(cat shots/puzzle/now.txt)"
  cp shots/puzzle/now.png shots/puzzle/shown.png
  end_program
  final_board shots/puzzle/shown.png
}

run_first_start_allow() { first_start Allow; }

run_first_start_deny() {
  content=blank
  first_start Deny
}

run_stored_no() {
  set_permission no
  content=blank
  run_puzzle
}

# --- GNOME 46+: a start from the app grid ---

# Another program's window, focused: what the desktop has right after a
# click in the app grid. Its place is left out of the judging.
other_window_focused() {
  "$probe" window >logs/other-window.log 2>&1 &
  other_pid=$!
  pids+=("$other_pid")
  poll shell_eval 'global.display.focus_window ? true : null.x' || inner_fail "the other window never got the focus"
  local rect
  rect=$(gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell --method org.gnome.Shell.Eval \
    'const r = global.display.focus_window.get_frame_rect(); `${r.x},${r.y},${r.width},${r.height}`' |
    sed -n "s/^(true, '\"\(.*\)\"')$/\1/p")
  [[ -n $rect ]] || inner_fail "cannot tell where the other window is"
  ignore=(--ignore "$rect")
  step "another program's window has the focus at $rect"
}

# The start from the grid with nothing stored: the notice, the question
# answered ANSWER 4 s after the start.
grid_start() {
  local answer=$1
  [[ $answer == Deny ]] && content=blank
  mkdir -p shots/puzzle
  poll desktop_settled || inner_fail "the desktop did not settle"
  cp shots/settle-b.png shots/puzzle/before.png
  app_scope_on
  # shellcheck disable=SC2046
  launch puzzle $(the_program)
  answer_question "$answer" 4
  local answered answered_mono
  answered=$(now_us)
  # The program's marks count on the monotonic clock: /proc/uptime's, to 10 ms.
  answered_mono=$(awk '{ printf "%d", $1 * 1000 }' /proc/uptime)
  step "answered $answer"
  # Deny: plain tiles at once, not after a wait.
  local limit=$kPatience
  [[ $answer == Deny ]] && limit=10
  poll_for "$limit" board_shows || inner_fail "the puzzle never showed $content tiles after $answer: $(cat shots/puzzle/now.txt)"
  cp shots/puzzle/now.png shots/puzzle/shown.png
  # The screenshot before the one that showed it did not.
  local earliest=$((shot_before > answered ? shot_before : answered))
  echo "$scenario puzzle: first complete frame $(((earliest - answered) / 1000))-$(((shot_at - answered) / 1000)) ms" \
    "after the answer (between two screenshots)" | tee -a logs/figures.txt
  local painted
  painted=$(sed -n 's/^tilvero-mark first-paint //p' logs/puzzle.log)
  [[ -z $painted ]] ||
    echo "$scenario puzzle: first paint $((painted / 1000000 - answered_mono)) ms after the answer (the program's mark)" |
    tee -a logs/figures.txt
  end_program
  final_board shots/puzzle/shown.png
  local stored
  stored=$(stored_permission)
  if [[ $answer == Allow ]]; then
    [[ $stored == *"'org.tilvero.Tilvero': ['yes']"* ]] || inner_fail "Allow was not stored for org.tilvero.Tilvero: $stored"
  fi
  step "stored: $stored"
}

# The second start, with "yes" now stored: silent, watched from its start
# (only the old desktop, the shell's flash and the puzzle), against the
# bare window in the same session.
second_start_silent() {
  rm -rf shots/puzzle
  poll desktop_settled || inner_fail "the desktop did not come back after the puzzle"
  run_puzzle
}

run_grid_allow() {
  grid_start Allow
  bare_rounds
  second_start_silent
}

run_grid_allow_other_focused() {
  other_window_focused
  grid_start Allow
  second_start_silent
}

run_grid_deny() { grid_start Deny; }

run_grid_deny_other_focused() {
  other_window_focused
  grid_start Deny
}

run_grid_stored_yes() {
  set_permission yes
  app_scope_on
  run_puzzle
}

run_grid_stored_no() {
  set_permission no
  content=blank
  app_scope_on
  run_puzzle
}

# --- Xwayland ---

shell_getenv() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Eval "imports.gi.GLib.getenv('$1')" 2>>logs/eval.log |
    sed -n "s/^(true, '\"\(.*\)\"')$/\1/p"
}

# The shell's Xwayland: its display and the key to it.
gnome_x_display() {
  x_display=$(shell_getenv DISPLAY)
  x_authority=$(shell_getenv XAUTHORITY)
  [[ $x_display == :* ]]
}

kde_x_display() {
  local pid
  for pid in $(pgrep -x Xwayland); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" || continue
    x_display=$(tr '\0' '\n' <"/proc/$pid/cmdline" | grep -m1 '^:[0-9]*$') || continue
    x_authority=$(tr '\0' '\n' <"/proc/$pid/cmdline" | grep -A1 -x -- -auth | tail -n +2)
    return 0
  done
  return 1
}

# The program on the session's Xwayland, started as an X program is by a
# launcher that knows nothing of Wayland: no WAYLAND_DISPLAY, no
# XDG_SESSION_TYPE.
on_xwayland() {
  if [[ $session == gnome-wayland ]]; then
    poll gnome_x_display || inner_fail "the shell names no X display"
  else
    poll kde_x_display || inner_fail "KWin's Xwayland is not running"
  fi
  step "Xwayland is $x_display"
  platform_env=(-u WAYLAND_DISPLAY -u XDG_SESSION_TYPE QT_QPA_PLATFORM=xcb "DISPLAY=$x_display")
  watch_first_frame=0
  if [[ -n ${x_authority:-} ]]; then platform_env+=("XAUTHORITY=$x_authority"); fi
}

run_xwayland() {
  on_xwayland
  run_puzzle
}

# --- KDE: KWin's own screenshot, a first start on a busy machine ---

# The program installed as the package installs it, before the session
# starts: its desktop entry asks for KWin's screenshots, which carry no
# pointer.
install_program() {
  local entry=$HOME/.local/share/applications/org.tilvero.Tilvero.desktop
  sed -e "s|@TILVERO_EXEC@|$program|" "$work/desktop-entry.in" >"$entry"
  grep -q '^X-KDE-DBUS-Restricted-Interfaces=.*org.kde.KWin.ScreenShot2' "$entry" ||
    echo "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2" >>"$entry"
}

run_installed() {
  ignore=()
  run_puzzle
}

# Both cores busy while the program starts and the portal's backend starts
# for it.
busy_start() {
  local i
  for i in 1 2; do
    sh -c 'while :; do :; done' &
    pids+=($!)
    busy+=($!)
  done
}

busy_end() {
  kill "${busy[@]}" 2>/dev/null || true
}

run_busy_first_start() {
  busy=()
  bus_has org.freedesktop.impl.portal.desktop.kde && inner_fail "the KDE portal backend is running already"
  busy_start
  run_puzzle
  busy_end
}

run_busy_first_start_xwayland() {
  on_xwayland
  run_busy_first_start
}

# --- KDE: two outputs ---

# kscreen-doctor with its back-end in its own process: no daemon of it is
# left running.
kscreen() {
  KSCREEN_BACKEND_INPROCESS=1 QT_QPA_PLATFORM=wayland kscreen-doctor "$@" 2>>logs/kscreen.log
}

# Plasma's outputs as kscreen-doctor lists them, without its colours, in
# logs/outputs.txt: whether OUTPUT is first in Plasma's order (priority 1).
output_first() {
  kscreen -o | sed 's/\x1b\[[0-9;]*m//g' >logs/outputs.txt || return 1
  cat logs/outputs.txt >>logs/kscreen.log
  grep -qE "^Output: [0-9]+ $1 .*priority 1( |$)" logs/outputs.txt
}

# KWin's account of its windows, in no order, into logs/kwin-windows.txt:
# pid, dock, full screen, frame geometry (x y width height); printed by a
# script into KWin's log.
kwin_windows() {
  local tag=$RANDOM$RANDOM
  kwin_script "$kKWinWindows.forEach(function (w) {
      const g = w.frameGeometry;
      print('tilvero-window $tag ' + w.pid + ' ' + w.dock + ' ' + w.fullScreen + ' ' +
            g.x + ' ' + g.y + ' ' + g.width + ' ' + g.height);
    });
    print('tilvero-window $tag end');" || return 1
  poll grep -q "tilvero-window $tag end" logs/kwin.log || return 1
  grep -o "tilvero-window $tag .*" logs/kwin.log | grep -v " end$" | cut -d' ' -f3- >logs/kwin-windows.txt
}

# The outputs of that list in a few words: name, priority, place.
outputs_said() {
  sed -n 's/^Output: [0-9]* \([^ ]*\) .*priority \([0-9]*\) .*Geometry: \([^ ]*\) \([^ ]*\) .*/\1 (priority \2) at \3 \4/p' \
    logs/outputs.txt | paste -sd ';' | sed 's/;/; /g'
}

# Plasma's panel: a dock whose left edge is X, by KWin's account.
panel_at() {
  kwin_windows && awk -v x="$1" '$2 == "true" && $4 == x { found = 1 } END { exit !found }' logs/kwin-windows.txt
}

# Xwayland's monitors as an X program sees them (the primary marked *), in
# a few words.
xwayland_monitors() {
  local auth=()
  [[ -n ${x_authority:-} ]] && auth=("XAUTHORITY=$x_authority")
  env "DISPLAY=$x_display" "${auth[@]}" xrandr --listmonitors 2>&1 | tail -n +2 | sed 's/^ *//' | paste -sd ';' | sed 's/;/; /g'
}

# Whether Xwayland's primary monitor is the one whose left edge is X.
xwayland_primary_at() { xwayland_monitors | grep -qE "(^|; )[0-9]+: \+\*[^ ]+ [^ ]+\+$1\+0 "; }

# KWin on two outputs side by side (kwin_wayland --output-count 2), each of
# the screen's size: Virtual-0 on the left and Virtual-1 on its right, one
# coordinate picture across both (each desktop shows its own part).
# OUTPUT (Virtual-0 or Virtual-1) is put first in Plasma's order, as the
# display settings do, and Plasma's panel goes there: the puzzle covers
# that output, every tile shows its part of the desktop, and the other is
# untouched.
two_outputs() {
  local output=$1 side=left x=0
  [[ $output == Virtual-1 ]] && side=right x=$kScreenW
  kscreen "output.$output.priority.1" >>logs/kscreen.log || inner_fail "kscreen-doctor failed: $(tail -n 3 logs/kscreen.log)"
  poll output_first "$output" || inner_fail "$output never came first in Plasma's order: $(cat logs/outputs.txt)"
  poll panel_at "$x" ||
    inner_fail "Plasma's panel never went to $output: KWin's windows (pid, dock, full screen, place): $(cat logs/kwin-windows.txt)"
  # Plasma may have handed each desktop to the other output with the order.
  poll plasma_wallpaper || inner_fail "cannot set Plasma's wallpaper: $(tail -n 5 logs/plasma-script.log)"
  poll desktop_shown || inner_fail "the outputs never showed the wallpaper across both: $(cat shots/desktop.txt)"
  poll desktop_settled || inner_fail "the desktop never settled on two outputs"
  cp shots/settle-b.png shots/before.png
  split_shot before 2>>logs/shot.log || inner_fail "the screenshot is not of both outputs: $(tail -n 1 logs/shot.log)"
  step "$output is first, with Plasma's panel: $(outputs_said)"
  # An X program learns the order from Xwayland's primary monitor, which
  # KWin sets.
  if ((${#platform_env[@]} > 0)); then
    poll xwayland_primary_at "$x" || inner_fail "Xwayland never made $output primary: $(xwayland_monitors)"
    step "Xwayland's monitors: $(xwayland_monitors)"
  fi
  # shellcheck disable=SC2046
  launch puzzle $(the_program)
  # The panel's clock may turn between the screenshot before and the
  # program's picture. KWin leaves the pointer in the middle of Virtual-0,
  # where the portal's picture shows it: the box left out lies in the
  # middle of either half.
  puzzle_covers_half "$side" --tolerance 4000 "${ignore[@]}"
  step "the picture came from: $(grep -m1 tilvero-capture logs/puzzle.log || echo 'the program does not say')"
  end_program
}

run_two_outputs() { two_outputs Virtual-1; }

run_two_outputs_xwayland() {
  on_xwayland
  two_outputs Virtual-1
}

run_two_outputs_first_first() { two_outputs Virtual-0; }

end_session() {
  local pid
  for pid in ${launched_pid:-} "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A process hung in its start does not act on SIGTERM.
  local until=$((SECONDS + 10))
  for pid in ${launched_pid:-} "${pids[@]}"; do
    while alive "$pid" && ((SECONDS < until)); do sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
}

inner() {
  session=$1 scenario=$2 work=$3
  cd "$work"
  probe=$work/bin/desktop_probe
  program=$work/bin/program
  bare=$work/bin/bare
  pids=()
  launched_pid=
  watch_first_frame=1
  # GNOME Shell flashes the screen white when its portal takes a picture,
  # before the program's window shows: the one frame allowed beside the old
  # desktop and the puzzle.
  flash=()
  [[ $session == gnome-wayland ]] && flash=(--flash)
  trap end_session EXIT
  source=x11
  plasma_version=$(plasma_version)
  # The KDE portal's picture shows the pointer, which rests at the middle
  # of a fresh virtual screen: an arrow of 20 x 32 with its shadow.
  ignore=()
  [[ $session == kde-wayland ]] && ignore=(--ignore $((kScreenW / 2 - 12)),$((kScreenH / 2 - 12)),48,60)
  [[ $session == gnome-wayland ]] && source=gnome
  [[ $session == kde-wayland ]] && source=kwin

  # Two monitors side by side show one wallpaper across both. A monitor at
  # a fractional scale has more device pixels than the usual screen's.
  monitor_w=$kScreenW monitor_h=$kScreenH
  [[ $scenario == scale-* ]] && monitor_w=1920 monitor_h=1080
  local desktop_w=$monitor_w
  [[ $scenario == two-monitors || $scenario == two-outputs* ]] && desktop_w=$((2 * monitor_w))
  "$probe" picture wallpaper.png "$desktop_w" "$monitor_h" || inner_fail "cannot write the wallpaper"
  # Plasma gives each output a desktop of its own: each its part, named by
  # its left edge.
  if [[ $scenario == two-outputs* ]]; then
    "$probe" crop wallpaper.png wallpaper-0.png 0 0 "$monitor_w" "$monitor_h" ||
      inner_fail "cannot cut the wallpaper in two"
    "$probe" crop wallpaper.png "wallpaper-$monitor_w.png" "$monitor_w" 0 "$monitor_w" "$monitor_h" ||
      inner_fail "cannot cut the wallpaper in two"
  fi
  case $session in
    gnome-*) start_gnome ;;
    kde-*) start_kde ;;
  esac
  # KWin loads its screenshot effect a moment after it starts compositing.
  if [[ $session == kde-wayland ]] && ! poll_for 15 kwin_offers_screenshots; then
    step "KWin offers no screenshots: the puzzle is judged by KWin's account of its window"
    run_blind
    echo "the session passed"
    return
  fi
  poll desktop_shown || inner_fail "the screen never showed the wallpaper: $(cat shots/desktop.txt)"
  poll desktop_settled || inner_fail "the desktop never settled"
  step "the desktop shows the wallpaper"
  # As a desktop would have them by the time a program starts: the portal
  # running, and on GNOME the permission given before (but where a
  # scenario says otherwise).
  if [[ $session == *-wayland && $scenario != busy-* ]]; then
    poll dbus-send --session --print-reply=literal --dest=org.freedesktop.portal.Desktop \
      /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get \
      string:org.freedesktop.portal.Screenshot string:version >>logs/portal.log 2>&1 ||
      inner_fail "the portal offers no Screenshot interface"
  fi
  if [[ $session == gnome-wayland && $scenario != first-start-* && $scenario != stored-no && $scenario != grid-* ]]; then
    set_permission yes
  fi
  "run_${scenario//-/_}"
  echo "the session passed"
}

if [[ ${1:-} == --inner ]]; then
  shift
  inner "$@"
  exit 0
fi

# --- Outside: checks the tools, makes the user and the session -------------

if [[ $# -ne 5 ]] || ! [[ $1 =~ ^($sessions)$ && $2 =~ ^($scenarios)$ ]]; then
  echo "usage: $0 $sessions $scenarios PROGRAM PROBE BARE" >&2
  exit 2
fi
session=$1 scenario=$2 program=$3 probe_binary=$4 bare_binary=$5
case $session:$scenario in
  *:basic | gnome-wayland:first-start-* | gnome-wayland:stored-no | *-wayland:xwayland | gnome-wayland:grid-*) ;;
  gnome-wayland:two-monitors | gnome-wayland:scale-* | gnome-wayland:launched) ;;
  kde-wayland:installed | kde-wayland:busy-first-start* | kde-wayland:two-outputs*) ;;
  *) echo "$0: no scenario $scenario in the $session session" >&2; exit 2 ;;
esac

wanted=(dbus-run-session dbus-daemon dbus-send dbus-update-activation-environment setsid timeout)
case $session in
  gnome-*) wanted+=(gnome-shell gsettings gdbus) ;;
  kde-*) wanted+=(plasmashell "kbuildsycoca$(plasma_version)") ;;
esac
case $session in
  *-x11) wanted+=(Xvfb) ;;
  kde-wayland) wanted+=(kwin_wayland Xwayland) ;;
  gnome-wayland) wanted+=(Xwayland) ;;
esac
[[ $scenario == two-outputs* ]] && wanted+=(kscreen-doctor)
[[ $scenario == two-outputs-xwayland ]] && wanted+=(xrandr)
[[ $session == kde-x11 ]] && wanted+=(kwin_x11)
for tool in "${wanted[@]}"; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
case $session in
  gnome-*) portal_backend=xdg-desktop-portal-gnome ;;
  kde-*) portal_backend=xdg-desktop-portal-kde ;;
esac
for service in xdg-desktop-portal "$portal_backend" xdg-permission-store; do
  compgen -G "/usr/libexec/$service" >/dev/null || compgen -G "/usr/lib/*/libexec/$service" >/dev/null ||
    skip "$service is not installed"
done
compgen -G '/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so' >/dev/null ||
  skip "Qt's Wayland platform plugin (qt6-wayland) is not installed"

# The session itself runs from a copy of this script, without this one.
# shellcheck source-path=SCRIPTDIR source=../sessions/test-user.sh
source "$(dirname "$0")/../sessions/test-user.sh"
# shellcheck source-path=SCRIPTDIR source=../sessions/session-outcome.sh
source "$(dirname "$0")/../sessions/session-outcome.sh"
# shellcheck source-path=SCRIPTDIR source=../sessions/private-bus.sh
source "$(dirname "$0")/../sessions/private-bus.sh"
become_test_user "$kUser"

work=$(mktemp -d "/tmp/tilvero-desktop-$session-$scenario.XXXXXX")
chmod 755 "$work"
mkdir -m 755 "$work/bin"
cp "$program" "$work/bin/program"
cp "$probe_binary" "$work/bin/desktop_probe"
cp "$bare_binary" "$work/bin/bare"
cp "$0" "$work/bin/session.sh"
cp "$(dirname "$0")/../sessions/gnome-session.sh" "$work/bin/gnome-session.sh"
cp "$(dirname "$0")/../../packaging/org.tilvero.Tilvero.desktop.in" "$work/desktop-entry.in"
[[ $session == kde-wayland ]] && cp "$(command -v kwin_wayland)" "$work/bin/kwin_wayland"
chmod 755 "$work/bin"/*
mkdir -m 700 "$work/run" "$work/home"
mkdir -m 755 "$work/logs" "$work/shots"
private_bus_config session "unix:path=$work/run/bus" standard >"$work/bus.conf"
private_bus_config system "unix:path=$work/run/system_bus_socket" none >"$work/system-bus.conf"
if [[ ${#run_as[@]} -gt 0 ]]; then
  chown "$kUser:" "$work" "$work/run" "$work/home" "$work/logs" "$work/shots"
fi

# The app scope the grid scenarios start the program in, as GNOME's app grid
# makes it, under the cgroup2 mount; the program's process asks to be moved
# into it (through a pipe), which only we may do.
scope_mover=
if [[ $scenario == grid-* ]]; then
  cgroup2=$(awk '$3 == "cgroup2" { print $2; exit }' /proc/self/mounts)
  if [[ -z $cgroup2 || ! -w $cgroup2 ]]; then
    echo "FAIL: no writable cgroup2 mount to make the app scope in"
    exit 1
  fi
  app_scope=$cgroup2/app.slice/app-gnome-org.tilvero.Tilvero-$$.scope
  mkdir -p "$app_scope"
  mkfifo -m 622 "$work/to-app-scope"
  (
    while :; do
      read -r pid <"$work/to-app-scope" || continue
      echo "$pid" >"$app_scope/cgroup.procs" && touch "$work/to-app-scope.$pid"
    done
  ) &
  scope_mover=$!
fi

touch "$work/started"
desktop=GNOME
[[ $session == kde-* ]] && desktop=KDE
status=0
# The session is a process group of its own: whatever it leaves is found
# by its runtime directory and ended.
setsid "${run_as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/home" USER="$session_user" \
  LOGNAME="$session_user" LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/run" XDG_CURRENT_DESKTOP=$desktop \
  XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" \
  NO_AT_BRIDGE=1 GTK_A11Y=none \
  timeout -k 5 $((kPatience * 5)) \
  dbus-run-session --config-file="$work/bus.conf" -- bash "$work/bin/session.sh" --inner "$session" "$scenario" "$work" \
  >"$work/logs/session.log" 2>&1 || status=$?

# Whatever the session started and left running: every process whose
# environment names the session's runtime directory.
left=()
for environ in /proc/[0-9]*/environ; do
  pid=${environ#/proc/}
  pid=${pid%/environ}
  [[ $pid == "$$" ]] && continue
  if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$work/run"; then left+=("$pid"); fi
done
if ((${#left[@]} > 0)); then
  echo "ending what the session left running: $(ps -o pid=,comm= -p "${left[*]}" | tr '\n' ' ')" >>"$work/logs/session.log"
  kill -9 "${left[@]}" 2>/dev/null || true
fi

if [[ -n $scope_mover ]]; then
  kill "$scope_mover" 2>/dev/null || true
  rmdir "$app_scope" 2>/dev/null || true
fi

# An X server ended so leaves its lock and socket behind (gnome-shell makes
# them for its Xwayland itself): those of the session whose server is gone.
for lock in /tmp/.X*-lock; do
  [[ -f $lock && $lock -nt $work/started && $(stat -c %U "$lock") == "$session_user" ]] || continue
  server=$(tr -dc 0-9 <"$lock")
  [[ -n $server ]] && kill -0 "$server" 2>/dev/null && continue
  number=${lock#/tmp/.X}
  number=${number%-lock}
  rm -f "$lock" "/tmp/.X11-unix/X$number"
done

grep -h . "$work/logs/figures.txt" 2>/dev/null | sed "s/^/$session: /" || true
finish_session "$status" "$work" "${TILVERO_DESKTOP_KEEP:-}" \
  "the $session session ($scenario, grid $kGrid, $kScreenW x $kScreenH)" 30
