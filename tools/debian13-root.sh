#!/usr/bin/env bash
# A Debian 13 (trixie) root with today's desktops, GNOME Shell 48 and KDE
# Plasma 6, for the desktop tests to run in (tests/desktops), and Tilvero
# built there with Qt 6.8 and installed with its desktop entry.
#
#   tools/debian13-root.sh needed    print "yes" where this system needs the
#                                    root, "no" where it is Debian 13 or later
#                                    itself (its own Qt and desktops are tested)
#   tools/debian13-root.sh path      print where the root is kept
#   tools/debian13-root.sh ensure    make the root if it is missing
#   tools/debian13-root.sh install   build this checkout in it and install it
#   tools/debian13-root.sh session SESSION SCENARIO
#                                    a desktop test (tests/desktops) in it
#   tools/debian13-root.sh toolkit-tests
#                                    the tests that need no desktop session
#                                    (core, start-up, ui, capture, and the
#                                    portal's on a private bus) on its Qt
#   tools/debian13-root.sh run CMD…  run CMD in it, /proc, /sys (with the
#                                    cgroup mounts) and /dev bound in
#
# The root is made once per machine (~2.5 GB, ~10 min, mostly download) and
# kept outside every build directory. mmdebstrap comes from the host's own
# Debian archive, unpacked under a temporary directory, so the host's apt
# and packages are untouched; the root comes from the same archive as the
# host's apt sources name. Needs root.
set -euo pipefail

readonly root=${TILVERO_DEBIAN13_ROOT:-/var/cache/tilvero/debian13-root}
readonly src=$(cd "$(dirname "$0")/.." && pwd)

# What the sessions run, what builds Tilvero and its test tools, and Mesa's
# software renderer for the compositors.
readonly packages=(
  gnome-shell mutter xdg-desktop-portal xdg-desktop-portal-gnome xdg-desktop-portal-gtk gnome-session-common
  libglib2.0-bin dbus dbus-bin
  kwin-wayland plasma-workspace plasma-desktop xdg-desktop-portal-kde qt6-wayland xwayland
  libgl1-mesa-dri libegl-mesa0 mesa-utils
  cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libxcb1-dev libxcb-shm0-dev libdeflate-dev
  libx11-dev libxtst-dev googletest libgtest-dev fonts-dejavu-core desktop-file-utils
  procps passwd util-linux python3 xauth
)

# What this run mounted and made, undone when it ends, however it ends.
bound=()
work=
cleanup() {
  local i
  for ((i = ${#bound[@]} - 1; i >= 0; i--)); do umount -R -l "${bound[i]}" 2>/dev/null || true; done
  bound=()
  [[ -z $work ]] || rm -rf "$work"
}
trap cleanup EXIT
trap "exit 143" TERM INT

die() {
  echo "debian13-root: $*" >&2
  exit 1
}

# The Debian archive the host's apt sources name (deb822 or one-line form).
host_mirror() {
  local uri
  uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
    /^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }')
  [[ -n $uri ]] || uri=$(grep -hE '^deb ' /etc/apt/sources.list 2>/dev/null |
    awk '{ for (i = 2; i <= NF; i++) if ($i ~ /:\/\// && $i !~ /security/) { print $i; exit } }')
  [[ -n $uri ]] || die "no Debian archive found in the host's apt sources"
  echo "$uri"
}

# Packages added to the list since the root was made come in later.
top_up() {
  local missing=() pkg
  for pkg in "${packages[@]}"; do
    [[ $(chroot "$root" dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null) == "install ok installed" ]] ||
      missing+=("$pkg")
  done
  ((${#missing[@]} == 0)) && return 0
  echo "debian13-root: installing ${missing[*]} in $root"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  run_in_root sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ${missing[*]} >/dev/null"
}

ensure() {
  if [[ -f $root/.complete ]]; then
    top_up
    return
  fi
  [[ $(id -u) -eq 0 ]] || die "making the root needs root"
  local mirror
  work=$(mktemp -d)
  mirror=$(host_mirror)
  (cd "$work" && apt-get download -qq mmdebstrap >/dev/null && dpkg-deb -x mmdebstrap_*.deb unpacked)
  echo "debian13-root: making $root from $mirror (about 10 minutes)"
  rm -rf "$root.partial"
  mkdir -p "$(dirname "$root")"
  local IFS=,
  "$work/unpacked/usr/bin/mmdebstrap" --quiet --mode=root --variant=apt \
    --aptopt='APT::Install-Recommends "false"' --include="${packages[*]}" \
    trixie "$root.partial" \
    "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main"
  unset IFS
  touch "$root.partial/.complete"
  rm -rf "$root"
  mv "$root.partial" "$root"
}

# Binds what the sessions need (/sys with the cgroup mounts below it), runs
# "$@" in the root, unbinds what it bound.
run_in_root() {
  local dir status=0
  mount -t proc proc "$root/proc" && bound+=("$root/proc")
  for dir in /sys /dev; do
    mount --rbind "$dir" "$root$dir" && mount --make-rslave "$root$dir" && bound+=("$root$dir")
  done
  chroot "$root" "$@" || status=$?
  cleanup
  return "$status"
}

# This checkout's sources copied in, built with the root's Qt (warnings are
# errors, as in every test build), every test program with it, and installed
# under /usr with the desktop entry.
# No function here takes a command's name: bash would call it instead.
install_checkout() {
  ensure
  local copy=$root/usr/src/tilvero build=/var/tmp/tilvero-build
  rm -rf "$copy"
  mkdir -p "$copy"
  (cd "$src" && tar --exclude='./build*' --exclude=./out --exclude=./.git -cf - .) | tar -C "$copy" -xf -
  run_in_root sh -c "cmake -S /usr/src/tilvero -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX=/usr -DTILVERO_BENCH=OFF -DTILVERO_WERROR=ON >/dev/null &&
    nice cmake --build $build -j2 &&
    cmake --install $build >/dev/null"
}

# The installed checkout's desktop-session.sh with what it built; skips
# (status 77) where the root or the build in it is missing.
session() {
  local bin=/var/tmp/tilvero-build
  if [[ ! -f $root/.complete || ! -x $root$bin/tools/hooked/tilvero_hooked ]]; then
    echo "SKIP: no Debian 13 root with Tilvero built in it (tools/debian13-root.sh install makes it)"
    exit 77
  fi
  # Xwayland's sockets, as a booted system has them.
  command install -d -o root -g root -m 1777 "$root/tmp/.X11-unix"
  chown root:root "$root/tmp/.X11-unix" && chmod 1777 "$root/tmp/.X11-unix"
  run_in_root bash /usr/src/tilvero/tests/desktops/desktop-session.sh "$1" "$2" "$bin/tools/hooked/tilvero_hooked" \
    "$bin/tests/desktops/desktop_probe" "$bin/tests/desktops/desktop_bare"
}

# The tests that need no desktop session, on the root's toolkit: the same
# programs the host runs, built with Qt 6.8 and GCC 14.
toolkit_tests() {
  local bin=/var/tmp/tilvero-build
  if [[ ! -f $root/.complete || ! -f $root$bin/CTestTestfile.cmake ]]; then
    echo "SKIP: no Debian 13 root with Tilvero built in it (tools/debian13-root.sh install makes it)"
    exit 77
  fi
  run_in_root sh -c "cd $bin && ctest -L '^(core|startup|ui|capture)\$' -E '^debian13[.]' -j2 --output-on-failure &&
    ctest -R '^wayland[.]PortalScreenshotTest\$' --output-on-failure"
}

# Debian 13 and later (testing and unstable, which name no release, among
# them) are themselves today's system; anything else needs the root.
# TILVERO_OS_RELEASE names another os-release file, for the tests.
root_needed() {
  local os_release=${TILVERO_OS_RELEASE:-/etc/os-release} id version
  id=$(. "$os_release" && echo "${ID:-}")
  version=$(. "$os_release" && echo "${VERSION_ID:-}")
  if [[ $id == debian && (-z $version || ${version%%.*} -ge 13) ]]; then echo no; else echo yes; fi
}

case "${1:-}" in
  needed) root_needed ;;
  path) echo "$root" ;;
  ensure) ensure ;;
  install) install_checkout ;;
  session) [[ $# -eq 3 ]] || { echo "usage: $0 session SESSION SCENARIO" >&2; exit 2; }; session "$2" "$3" ;;
  toolkit-tests) toolkit_tests ;;
  run) shift; run_in_root "$@" ;;
  *) echo "usage: $0 needed|path|ensure|install|session SESSION SCENARIO|toolkit-tests|run CMD…" >&2; exit 2 ;;
esac
