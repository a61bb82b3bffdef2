#!/usr/bin/env bash
# Makes sure the Debian packages a command needs are installed.
#   tools/ensure-deps.sh run|test
# run: what ./run needs to build the program and play its headless demo;
# test: what ./test needs besides, the desktops its sessions start among them,
# and the Windows build (mingw-w64, and djpeg for its background bitmap)
# with Wine to run it.
# As root it installs what is missing with apt-get; otherwise it prints the
# exact apt-get line to run and fails.
set -euo pipefail

build=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libxcb1-dev libxcb-shm0-dev libdeflate-dev fonts-dejavu-core)
run=("${build[@]}" xvfb xauth libx11-dev libxtst-dev)
test=("${run[@]}" googletest libgtest-dev
      sway xwayland grim xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk pipewire qt6-wayland dbus
      libwayland-dev strace openbox x11-utils python3 zlib1g-dev
      dpkg-dev lintian appstream desktop-file-utils man-db
      g++-mingw-w64-x86-64-posix libjpeg-turbo-progs wine64 x11-xserver-utils)
# The desktop sessions the tests start (tests/desktops): GNOME Shell and KDE
# Plasma, on Wayland and X11. Installed without their recommends (with
# them, GNOME alone is over 1 GB). The KDE portal's dialogs need Qt's
# Wayland plugin and these QML modules, or it fails every request.
desktops=(gnome-shell xdg-desktop-portal-gnome xdg-desktop-portal dbus-x11 gnome-settings-daemon libglib2.0-bin
          kwin-wayland kwin-x11 xdg-desktop-portal-kde qtwayland5 plasma-workspace plasma-desktop libkf5service-bin
          qml-module-org-kde-kirigami2 qml-module-qtquick-controls2 qml-module-qtquick-layouts
          qml-module-qtquick-window2 qml-module-qtquick-dialogs)

case "${1:-}" in
  run) wanted=("${run[@]}") ;;
  test) wanted=("${test[@]}" "${desktops[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "tilvero: this is not a Debian system; install these (or your system's equivalents) and try again:" >&2
  echo "  ${wanted[*]}" >&2
  exit 1
fi

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "tilvero: missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "tilvero: installing ${#missing[@]} packages with apt-get (a few minutes on a fresh machine): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
plain=() lean=()
for pkg in "${missing[@]}"; do
  if [[ " ${desktops[*]} " == *" $pkg "* ]]; then lean+=("$pkg"); else plain+=("$pkg"); fi
done
[[ ${#plain[@]} -eq 0 ]] || apt-get install -y -qq "${plain[@]}" >/dev/null
[[ ${#lean[@]} -eq 0 ]] || apt-get install -y -qq --no-install-recommends "${lean[@]}" >/dev/null
