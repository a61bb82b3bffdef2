#!/usr/bin/env bash
# The program in a real Wayland session, seen through the compositor's own
# screenshots and driven with the compositor's own pointer.
#
#   wayland-session.sh SCENARIO PROGRAM PROBE
#
# A headless sway (software rendering, no input devices, one output of
# 1680 x 840 device pixels) shows the coordinate picture as its background
# at device resolution, on a private D-Bus session bus. The program, with a
# fixed 7 x 4 grid (which divides the screen into whole pixels at scale 1
# and 2), must fill the screen with its window and
#   portal:    as a Wayland client at scale 1, take the screen's picture
#              through the desktop portal (xdg-desktop-portal with the wlr
#              backend): every tile shows the picture where X11 shows it,
#              the screen's pixel (x, y) at (x - 1, y - 1), and the portal's
#              screenshot file is gone once the program has read it;
#   portal-runtime-dir-bus: the same in a session whose bus is found only
#              at its default place, $XDG_RUNTIME_DIR/bus: the program is
#              started without DBUS_SESSION_BUS_ADDRESS;
#   portal-scale-2: the same at scale 2 (840 x 420 screen pixels): every
#              tile shows the picture at device resolution, the device
#              pixel (x, y) at (x - 2, y - 2), as at scale 1 but in device
#              pixels;
#   xwayland:  as an X client on sway's Xwayland (Qt's xcb platform) at
#              scale 1, take the picture through the portal all the same
#              (an X client's own grab sees only X clients): the picture
#              where X11 shows it;
#   xwayland-bare: the same, started without WAYLAND_DISPLAY and
#              XDG_SESSION_TYPE: the X server itself tells that it is
#              Xwayland;
#   xwayland-no-portal: as an X client on Xwayland with no portal on the
#              bus, open with plain tiles, never the black of Xwayland's
#              root;
#   no-portal: as a Wayland client with no portal on the bus, open all the
#              same with plain tiles;
#   portal-slow: as portal, with the screenshot tool taking 8 s, as on a
#              busy machine, and screenshots allowed in the permission
#              store (nobody is asked): the program waits for the picture;
#   portal-two-outputs: as portal, with a second output of 4720 x 2160
#              right of the first: the portal's picture shows both (6400 x
#              2160), and the tiles show the first output's part of it;
#   portal-second-output-focused: as portal, with a second output of the
#              same size right of the first, showing the coordinate
#              picture's part right of the first's, and focused when the
#              program starts: the window covers the second output, its
#              tiles show the second output's part of the portal's
#              picture, and the first output is untouched;
#   portal-late-exit: the same, with the screenshot tool held back until
#              the player has left: the program opens with plain tiles
#              after its 30 s; at the exit its window goes at once, and it
#              stays until the portal's answer comes, removes the file the
#              answer names, and ends with status 0;
#   activation-token: as no-portal, started with an activation token that
#              sway made, as a launcher starts a program: the program hands
#              the token back with its window (xdg_activation_v1.activate,
#              seen in its Wayland log);
# and in all, a click slides tile 1 into the hole, and the exit button ends
# the program with status 0.
#
# sway will not run as root: as root the session runs as the system user
# tilvero-test (made when missing). Exit status 0 passed, 77 skipped (the
# reason is printed), anything else failed (the logs are printed and kept).

# Functions are called through poll and the exit trap.
# shellcheck disable=SC2317
set -euo pipefail

readonly kSkip=77
readonly kScreenW=1680 kScreenH=840 kGrid=7x4 kCols=7 kRows=4  # device pixels
readonly kOrigin=-3  # the window's content starts 50 twips up and left of the screen
readonly kPatience=30  # seconds for anything to happen
readonly kWallpaperPatience=15  # seconds for the wallpaper's helper to draw
readonly kUser=tilvero-test

# What a scenario asks for: the desktop portal, the output's scale, the
# program on Xwayland.
settings() {
  portal=false scale=1 xwayland=false bare=false slow=0 late=false outputs=1 focused=HEADLESS-1 token=false
  case $1 in
    activation-token) token=true ;;
    portal-two-outputs) portal=true outputs=2 ;;
    portal-second-output-focused) portal=true outputs=2 focused=HEADLESS-2 ;;
    portal | portal-runtime-dir-bus) portal=true ;;
    portal-slow) portal=true slow=8 ;;
    portal-late-exit) portal=true late=true ;;
    portal-scale-2) portal=true scale=2 ;;
    xwayland) portal=true xwayland=true ;;
    xwayland-bare) portal=true xwayland=true bare=true ;;
    xwayland-no-portal) xwayland=true ;;
    no-portal) ;;
    *) return 1 ;;
  esac
}

skip() {
  echo "SKIP: $*"
  exit "$kSkip"
}

# --- Inside the session: runs as the session's user, on its own bus --------

# Polls `$@` every fifth of a second until it succeeds or the patience ends.
poll() { poll_for "$kPatience" "$@"; }

# The same, for SECONDS seconds.
poll_for() {
  local until=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < until)) || return 1
    sleep 0.2
  done
}

alive() { kill -0 "$1" 2>/dev/null; }

# No window of the program's is left.
window_gone() { ! swaymsg -t get_tree | tr -d ' \n' | grep -q "\"pid\":$program_pid,"; }

# sway tells of its output $1 what $2 matches: its facts, a line each
# output, without spaces.
output_has() {
  swaymsg -t get_outputs 2>/dev/null | tr -d ' \n' | sed 's/"type":"output"/\n/g' |
    grep "\"name\":\"$1\"" | grep -q "$2"
}

# sway's output $1 has the mode $2 (WxH).
output_has_mode() { output_has "$1" "\"current_mode\":{\"width\":${2%x*},\"height\":${2#*x}"; }

# The output the program is to start on has sway's focus.
output_focused() { output_has "$focused" '"focused":true'; }

# Every output shows its wallpaper: the second, where it shows its own
# part of the coordinate picture, that part.
wallpapers_show() {
  shot_shows desktop desktop || return 1
  [[ $focused == HEADLESS-2 ]] || return 0
  shot_output=HEADLESS-2 shot_shows desktop-2 desktop "$kScreenW" 0
}

# The wallpaper's helper has handed sway its picture.
wallpaper_drawn() { grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' logs/sway.log; }

# Takes a screenshot of $shot_output (the first output unless set) into
# shots/$1.png and checks it with `probe $2 ...`.
shot_shows() {
  local name=$1 check=$2
  shift 2
  grim -t png -o "${shot_output:-HEADLESS-1}" "shots/$name.png" 2>>logs/grim.log &&
    "$probe" "$check" "shots/$name.png" "$@" 2>"shots/$name.txt"
}

# The board check, with the probe's arguments in the right order. The
# picture lies where X11 puts it, in device pixels: the device pixel (x, y)
# shows the picture's (x + scale, y + scale).
board_shows() {
  alive "$program_pid" || inner_fail "the program ended before its time"
  shot_output=$focused shot_shows "$1" board --grid "$kGrid" --scale "$scale" --content "$2" --state "$3" \
    --offset "$((x_base * scale + scale)),$scale"
}

# A line in the session's log, with the time, to see where time goes.
step() { echo "$(date +%T.%N | cut -c1-12) $*"; }

inner_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A click as the compositor's seat makes it, at screen pixel (x, y) of the
# program's output.
click() {
  swaymsg -q seat - cursor set "$((x_base + $1))" "$2"
  swaymsg -q seat - cursor press button1
  swaymsg -q seat - cursor release button1
}

seat_has_pointer() {
  local caps
  caps=$(swaymsg -t get_seats | sed -n 's/.*"capabilities": *\([0-9]*\).*/\1/p' | head -n 1)
  [[ -n $caps ]] && ((caps & 1))
}

no_screenshot_left() {
  local left
  left=$({
    find /tmp -maxdepth 1 -newer "$work/started" -user "$(id -u)" -type f ! -name '.X*-lock'
    find "$HOME" -type f \( -iname '*.png' -o -iname '*.jp*g' -o -iname '*.ppm' -o -iname '*.bmp' \)
  } 2>/dev/null)
  if [[ -n $left ]]; then
    echo "screenshot files left behind: $left" >&2
    return 1
  fi
}

# Ends what the session started, the compositor last but one: the
# session bus goes when this script does.
end_session() {
  local pid
  if [[ -n ${program_pid:-} ]]; then kill "$program_pid" 2>/dev/null || true; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}

wlr_backend_answers() {
  dbus-send --session --print-reply --reply-timeout=1000 --dest=org.freedesktop.impl.portal.desktop.wlr \
    /org/freedesktop/portal/desktop org.freedesktop.DBus.Peer.Ping >/dev/null 2>>logs/wlr-ping.log
}

# The X display of sway's Xwayland, as sway tells the clients it starts.
x_display_named() {
  [[ -s logs/x-display.txt ]] && x_display=$(cat logs/x-display.txt) && [[ -n $x_display ]]
}

# Xwayland runs and its window manager offers full screen, as a desktop's
# does by the time a program starts.
x_window_manager_ready() {
  xprop -display "$x_display" -root _NET_SUPPORTED 2>>logs/xprop.log | grep -q _NET_WM_STATE_FULLSCREEN
}

# Each output's wallpaper: the coordinate picture on every output, or on
# the second its part right of the first's.
set_wallpapers() {
  if [[ $focused == HEADLESS-2 ]]; then
    swaymsg -q output HEADLESS-1 bg "$work/screen.png" fill
    swaymsg -q output HEADLESS-2 bg "$work/screen-2.png" fill
  else
    swaymsg -q output '*' bg "$work/screen.png" fill
  fi
}

inner() {
  local scenario=$1
  work=$2
  settings "$scenario"
  local screen_w=$((kScreenW / scale)) screen_h=$((kScreenH / scale))  # screen pixels
  # Where the program's output lies, in screen pixels.
  x_base=0
  [[ $focused == HEADLESS-2 ]] && x_base=$screen_w
  cd "$work"
  probe=$work/bin/wayland_probe
  local program=$work/bin/program
  mkdir -p logs shots

  pids=()
  program_pid=
  trap end_session EXIT

  if [[ $scenario == portal-runtime-dir-bus ]]; then
    [[ -S $XDG_RUNTIME_DIR/bus && $DBUS_SESSION_BUS_ADDRESS == "unix:path=$XDG_RUNTIME_DIR/bus"* ]] ||
      inner_fail "the session bus is not at \$XDG_RUNTIME_DIR/bus: $DBUS_SESSION_BUS_ADDRESS"
  fi

  if $portal; then
    # The wlr portal will not start without PipeWire (it also records the
    # screen); the screenshot itself does not use it.
    pipewire >logs/pipewire.log 2>&1 &
    pids+=($!)
    poll test -S "$XDG_RUNTIME_DIR/pipewire-0" || inner_fail "PipeWire did not start"
  fi

  step "starting sway"
  "$probe" picture screen.png "$kScreenW" "$kScreenH" || inner_fail "cannot write the coordinate picture"
  "$probe" picture screen-2.png "$kScreenW" "$kScreenH" "$kScreenW" 0 ||
    inner_fail "cannot write the second output's coordinate picture"
  local xwayland_mode=disable
  $xwayland && xwayland_mode=force
  # sway starts the wallpaper's helper (swaybg) itself; this wrapper logs
  # when it starts and ends, and its requests to sway: when it has drawn.
  printf '#!/bin/sh\necho "$(date +%%T.%%N) swaybg $*" >&2\nWAYLAND_DEBUG=1 swaybg "$@"\necho "$(date +%%T.%%N) swaybg ended: $?" >&2\n' \
    >swaybg.sh
  chmod 755 swaybg.sh
  cat >sway.conf <<EOF
xwayland $xwayland_mode
swaybg_command $work/swaybg.sh
output * mode --custom ${kScreenW}x${kScreenH} scale $scale
focus_follows_mouse no
EOF

  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 \
    sway -c sway.conf >logs/sway.log 2>&1 &
  local sway_pid=$!
  pids+=("$sway_pid")
  SWAYSOCK=$XDG_RUNTIME_DIR/sway-ipc.$(id -u).$sway_pid.sock
  export SWAYSOCK
  poll test -S "$SWAYSOCK" || inner_fail "sway did not start"
  local socket
  socket=$(cd "$XDG_RUNTIME_DIR" && find . -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -n 1)
  [[ -n $socket ]] || inner_fail "sway opened no Wayland socket"
  export WAYLAND_DISPLAY=$socket
  poll output_has_mode HEADLESS-1 "${kScreenW}x${kScreenH}" ||
    inner_fail "sway's output never took its mode: $(swaymsg -t get_outputs 2>&1 | head -n 20)"
  second_mode=4720x2160
  [[ $focused == HEADLESS-2 ]] && second_mode=${kScreenW}x${kScreenH}
  if ((outputs == 2)); then
    swaymsg -q create_output
    swaymsg -q -- output HEADLESS-2 mode --custom "$second_mode" position "$kScreenW" 0
    swaymsg -q output HEADLESS-1 position 0 0
    poll output_has_mode HEADLESS-2 "$second_mode" ||
      inner_fail "sway's second output never took its mode: $(swaymsg -t get_outputs 2>&1 | head -n 40)"
  fi
  # The wallpaper is set once the output is as it stays. When its helper
  # draws only after sway has drawn the output once (the rule on a busy
  # machine), sway 1.7 never draws the output again: the helper's picture
  # is there, the screen stays grey for good. So once the helper has drawn
  # (its log shows its picture attached), the output is switched off and on,
  # which makes sway draw all of it. Should the picture still not show, the
  # helper is started once more, and the log says so.
  set_wallpapers
  poll wallpaper_drawn || inner_fail "the wallpaper's helper never drew: $(grep swaybg logs/sway.log)"
  swaymsg -q output '*' dpms off
  swaymsg -q output '*' dpms on
  if ! poll_for "$kWallpaperPatience" wallpapers_show; then
    step "the wallpaper did not show in $kWallpaperPatience s; its helper is started once more"
    set_wallpapers
    poll wallpapers_show ||
      inner_fail "the screen never showed the coordinate picture: $(cat shots/desktop*.txt)"
  fi

  step "the screen shows the coordinate picture"
  "$probe" hold-pointer >logs/pointer.log 2>&1 &
  pids+=($!)
  poll seat_has_pointer || inner_fail "the seat got no pointer: $(cat logs/pointer.log)"
  # The pointer waits in the top-left cell, clear of the buttons and the
  # label, until the test clicks.
  swaymsg -q seat - cursor set "$((x_base + 100))" 5

  if $xwayland; then
    step "waiting for Xwayland"
    # sway's clients learn the display from their environment.
    echo "echo \"\$DISPLAY\" >$work/logs/x-display.txt" >x-display.sh
    swaymsg -q exec "sh $work/x-display.sh"
    poll x_display_named || inner_fail "sway named no X display"
    poll x_window_manager_ready ||
      inner_fail "Xwayland on $x_display never offered full screen: $(tail -n 3 logs/xprop.log)"
  fi

  if $portal; then
    step "starting the portal"
    if ((slow > 0)) || $late; then
      # The portal's backend runs the screenshot tool it finds first on
      # its PATH: this one takes its time, or waits until the test lets it.
      mkdir -p slow-bin
      local wait_for="sleep $slow"
      $late && wait_for="while [ ! -e $work/release ]; do sleep 0.2; done"
      printf '#!/bin/sh\n%s\nexec %s "$@"\n' "$wait_for" "$(command -v grim)" >slow-bin/grim
      chmod 755 slow-bin/grim
      PATH=$work/slow-bin:$PATH dbus-update-activation-environment PATH
    fi
    dbus-update-activation-environment WAYLAND_DISPLAY SWAYSOCK XDG_CURRENT_DESKTOP
    # xdg-desktop-portal-wlr 0.7 leaves a call that comes in while it starts
    # unanswered until another call comes: the portal would wait 25 s for
    # its first answer, now and then. Started and answering first, it
    # answers the portal at once.
    poll wlr_backend_answers || inner_fail "the wlr portal backend never answered: $(tail -n 3 logs/wlr-ping.log)"
    # Started before the program, as in a desktop session: the program's
    # patience is for a screenshot, not for a portal's first start.
    poll dbus-send --session --print-reply=literal --dest=org.freedesktop.portal.Desktop \
      /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get \
      string:org.freedesktop.portal.Screenshot string:version >logs/portal-version.txt 2>&1 ||
      inner_fail "the portal offers no Screenshot interface"
    if ((slow > 0)) || $late; then
      dbus-send --session --print-reply --dest=org.freedesktop.impl.portal.PermissionStore \
        /org/freedesktop/impl/portal/PermissionStore org.freedesktop.impl.portal.PermissionStore.SetPermission \
        string:screenshot boolean:true string:screenshot string: array:string:yes >logs/permission.txt 2>&1 ||
        inner_fail "cannot store the screenshot permission: $(cat logs/permission.txt)"
    fi
  fi

  if [[ $focused != HEADLESS-1 ]]; then
    swaymsg -q focus output "$focused"
    poll output_focused || inner_fail "sway never focused $focused: $(swaymsg -t get_outputs 2>&1 | head -n 40)"
  fi

  step "starting the program"
  local content=blank way=none
  $portal && ! $late && content=picture way=portal
  local platform=(QT_QPA_PLATFORM=wayland)
  $xwayland && platform=(QT_QPA_PLATFORM=xcb "DISPLAY=$x_display")
  local unset_vars=() launcher=()
  [[ $scenario == portal-runtime-dir-bus ]] && unset_vars=(-u DBUS_SESSION_BUS_ADDRESS)
  local activation_token=
  if $token; then
    activation_token=$("$probe" activation-token org.tilvero.Tilvero 2>logs/token.txt) ||
      inner_fail "sway made no activation token: $(cat logs/token.txt)"
    launcher=("XDG_ACTIVATION_TOKEN=$activation_token" WAYLAND_DEBUG=client)
  fi
  $bare && unset_vars=(-u WAYLAND_DISPLAY -u XDG_SESSION_TYPE)
  env "${unset_vars[@]}" "${platform[@]}" "${launcher[@]}" TILVERO_TEST_GRID=$kGrid TILVERO_TEST_TRACE=1 \
    ASAN_OPTIONS=detect_leaks=0 "$program" >logs/program.log 2>&1 &
  program_pid=$!
  # The program gives up on a portal that has taken its request after 30 s.
  local opening_patience=$kPatience
  $late && opening_patience=$((kPatience + 45))
  poll_for "$opening_patience" board_shows opening "$content" start ||
    inner_fail "the window never showed the opening board: $(cat shots/opening.txt)"
  step "the opening board is shown: $(grep '^offset' shots/opening.txt || echo plain tiles)"
  grep -qx "tilvero-capture $way" logs/program.log ||
    inner_fail "the screen was not taken by '$way': $(grep tilvero-capture logs/program.log)"
  if $token; then
    grep -q "xdg_activation_v1@[0-9]*\.activate(\"$activation_token\", wl_surface@" logs/program.log ||
      inner_fail "the program never handed back its activation token $activation_token"
    step "the program handed back its activation token with its window"
  fi
  swaymsg -t get_tree >logs/tree.json
  "$probe" fullscreen "$program_pid" "$screen_w" "$screen_h" "$x_base" 0 <logs/tree.json 2>logs/fullscreen.txt ||
    inner_fail "the window is not full screen: $(cat logs/fullscreen.txt)"
  if [[ $focused != HEADLESS-1 ]]; then
    shot_shows first-output desktop || inner_fail "the first output changed: $(cat shots/first-output.txt)"
  fi
  if $portal; then
    [[ ! -e /tmp/out.png ]] || inner_fail "the portal's screenshot /tmp/out.png is still there"
    no_screenshot_left || inner_fail "a screenshot file is left on disk"
  fi

  # Tile 1, right of the hole, slides into it. The compositor's pointer
  # goes by screen pixels.
  local tile_w=$((screen_w / kCols)) tile_h=$((screen_h / kRows))
  click $((kOrigin + tile_w + tile_w / 2)) $((kOrigin + tile_h / 2))
  poll board_shows moved "$content" moved ||
    inner_fail "tile 1 never came to rest in the hole: $(cat shots/moved.txt)"

  step "tile 1 is in the hole"
  # The exit button, in the top-left corner, ends the program.
  local exit_at
  read -r -a exit_at < <("$probe" exit-button 1)
  click "${exit_at[0]}" "${exit_at[1]}"
  if $late; then
    poll window_gone || inner_fail "the window stayed after the exit"
    alive "$program_pid" || inner_fail "the program ended before the portal's answer came"
    step "the window is gone; the program waits for the portal's answer"
    touch release
  fi
  local until=$((SECONDS + kPatience))
  while alive "$program_pid" && ((SECONDS < until)); do sleep 0.2; done
  alive "$program_pid" && inner_fail "the exit button did not end the program"
  local status=0
  wait "$program_pid" || status=$?
  program_pid=
  ((status == 0)) || inner_fail "the program ended with status $status"
  if $portal; then
    no_screenshot_left || inner_fail "a screenshot file is left on disk"
  fi
  echo "the session passed"
}

if [[ ${1:-} == --inner ]]; then
  shift
  inner "$@"
  exit 0
fi

# --- Outside: checks the tools, makes the user and the session -------------

if [[ $# -ne 3 ]] || ! settings "$1"; then
  echo "usage: $0 portal|portal-runtime-dir-bus|portal-scale-2|portal-slow|portal-two-outputs|portal-second-output-focused|portal-late-exit|activation-token|xwayland|xwayland-bare|xwayland-no-portal|no-portal PROGRAM PROBE" >&2
  exit 2
fi
scenario=$1 program=$2 probe_binary=$3

wanted=(sway swaybg swaymsg grim dbus-run-session dbus-send dbus-update-activation-environment find timeout env)
$portal && wanted+=(pipewire)
$xwayland && wanted+=(Xwayland xprop)
for tool in "${wanted[@]}"; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
if $portal; then
  # The gtk backend is not needed by the screenshot portal of Debian 12;
  # newer portals want its Access dialog before they offer screenshots.
  for service in xdg-desktop-portal xdg-desktop-portal-wlr; do
    [[ -x /usr/libexec/$service ]] || skip "/usr/libexec/$service is not installed"
  done
fi
compgen -G '/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so' >/dev/null ||
  compgen -G '/usr/lib/qt6/plugins/platforms/libqwayland-generic.so' >/dev/null ||
  skip "Qt's Wayland platform plugin (qt6-wayland) is not installed"

# The session itself runs from a copy of this script, without this one.
# shellcheck source-path=SCRIPTDIR source=../sessions/test-user.sh
source "$(dirname "$0")/../sessions/test-user.sh"
# shellcheck source-path=SCRIPTDIR source=../sessions/session-outcome.sh
source "$(dirname "$0")/../sessions/session-outcome.sh"
# shellcheck source-path=SCRIPTDIR source=../sessions/private-bus.sh
source "$(dirname "$0")/../sessions/private-bus.sh"
become_test_user "$kUser"

# The portal writes every screenshot to this one name; a stale one of
# another user's would keep it from writing ours.
if $portal && [[ -e /tmp/out.png ]]; then
  rm -f /tmp/out.png 2>/dev/null || skip "/tmp/out.png belongs to another user; the wlr portal cannot write there"
fi

work=$(mktemp -d "/tmp/tilvero-wayland-$scenario.XXXXXX")
chmod 755 "$work"
mkdir -m 755 "$work/bin"
cp "$program" "$work/bin/program"
cp "$probe_binary" "$work/bin/wayland_probe"
cp "$0" "$work/bin/session.sh"
chmod 755 "$work/bin"/*
mkdir -m 700 "$work/run" "$work/home"
mkdir -m 755 "$work/services" "$work/logs" "$work/shots"
if $portal; then
  for service in org.freedesktop.portal.Desktop org.freedesktop.impl.portal.desktop.wlr \
    org.freedesktop.impl.portal.desktop.gtk org.freedesktop.impl.portal.PermissionStore \
    org.freedesktop.portal.Documents; do
    [[ -f /usr/share/dbus-1/services/$service.service ]] && cp "/usr/share/dbus-1/services/$service.service" "$work/services/"
  done
fi
# A session bus of our own that starts only the services copied above: in
# the no-portal session, nothing at all. It listens where a desktop session
# puts it, or at a name of its own.
listen=unix:dir=$work/run
[[ $scenario == portal-runtime-dir-bus ]] && listen=unix:path=$work/run/bus
private_bus_config session "$listen" "$work/services" >"$work/bus.conf"
if [[ ${#run_as[@]} -gt 0 ]]; then
  chown "$kUser:" "$work/run" "$work/home" "$work/logs" "$work/shots"
  chown "$kUser:" "$work"
fi
touch "$work/started"

status=0
"${run_as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/home" USER="$session_user" \
  LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/run" XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland \
  NO_AT_BRIDGE=1 GTK_A11Y=none \
  timeout -k 5 $((kPatience * 4)) \
  dbus-run-session --config-file="$work/bus.conf" -- bash "$work/bin/session.sh" --inner "$scenario" "$work" \
  >"$work/logs/session.log" 2>&1 || status=$?

finish_session "$status" "$work" "${TILVERO_WAYLAND_KEEP:-}" \
  "the $scenario session (grid $kGrid, $kScreenW x $kScreenH device pixels at scale $scale)" 40
