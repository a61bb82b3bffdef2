#!/usr/bin/env bash
# Builds the Debian package from the source tree, checks what it carries,
# unpacks it into a scratch root and starts the unpacked program on a
# private X server until its window shows.
#   package-test.sh <source dir> <work dir>
# Exit status 0 passed, 77 skipped (a tool is missing; the reason is
# printed), anything else failed.
set -euo pipefail
src=$1
work=$2

fail() { echo "package test: $*" >&2; exit 1; }

# The tools, with the Debian package that brings each.
for need in cmake:cmake cpack:cmake dpkg-deb:dpkg desktop-file-validate:desktop-file-utils Xvfb:xvfb \
  xwininfo:x11-utils; do
  tool=${need%%:*}
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (package ${need#*:})"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work"

cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTILVERO_TESTS=OFF -DTILVERO_BENCH=OFF -DTILVERO_TOOLS=OFF >/dev/null
cmake --build "$work/build" >/dev/null
(cd "$work/build" && cpack -G DEB >/dev/null)
deb=$(ls "$work"/build/tilvero_*.deb)
echo "built $deb"

# What the package says of itself.
info=$(dpkg-deb --field "$deb" Package Version Depends Section)
echo "$info"
grep -qx "Package: tilvero" <<<"$info" || fail "wrong package name"
grep -qx "Version: 1.00" <<<"$info" || fail "package version is not 1.00"
for dep in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins; do
  grep -q "$dep" <<<"$info" || fail "Depends lacks $dep"
done

# What it installs.
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for file in ./usr/bin/tilvero ./usr/share/applications/tilvero.desktop ./usr/share/icons/hicolor/48x48/apps/tilvero.png; do
  grep -qx "$file" <<<"$contents" || fail "package lacks $file"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop="$root/usr/share/applications/tilvero.desktop"
grep -qx "Name=Tilvero" "$desktop" || fail "desktop entry has no Name=Tilvero"
grep -qx "Icon=tilvero" "$desktop" || fail "desktop entry has no Icon=tilvero"
grep -q "^Categories=.*Game;" "$desktop" || fail "desktop entry is not in the Game category"
grep -qx "X-Tilvero-Version=1.00" "$desktop" || fail "desktop entry does not carry version 1.00"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"

# The unpacked program runs and shows its window.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
app=""
trap 'kill $xvfb 2>/dev/null || true; [[ -z "$app" ]] || kill $app 2>/dev/null || true' EXIT
display=""
for _ in $(seq 100); do
  display=$(tr -d '\n' <"$work/display")
  [[ -n "$display" ]] && break
  sleep 0.2
done
[[ -n "$display" ]] || fail "Xvfb did not start"
export DISPLAY=":$display" DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb
"$root/usr/bin/tilvero" >"$work/program.log" 2>&1 &
app=$!
for _ in $(seq 100); do
  if xwininfo -name Form1 >/dev/null 2>&1; then
    geometry=$(xwininfo -name Form1 | grep -E "Width|Height|Map State")
    echo "$geometry"
    grep -q "IsViewable" <<<"$geometry" && { echo "the installed program's window is up"; exit 0; }
  fi
  kill -0 $app 2>/dev/null || fail "the installed program ended: $(cat "$work/program.log")"
  sleep 0.2
done
fail "the installed program showed no window within 20 s"
