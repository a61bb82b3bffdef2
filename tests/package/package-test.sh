#!/usr/bin/env bash
# Builds the Debian package from the source tree and checks it as Debian's
# own tools do: lintian with no error and no warning, the desktop entry with
# desktop-file-validate and the AppStream metadata with appstreamcli. Checks
# what the package says of itself (and that apt could install it here) and
# what it installs (the program under /usr/games, every icon size, the
# manual page, changelog and copyright),
# then unpacks it into a scratch root and starts the unpacked program on a
# private X server until its window shows.
#   package-test.sh <source dir> <work dir>
# Exit status 0 passed, 77 skipped (a tool is missing; the message names the
# Debian package to install), anything else failed.
set -euo pipefail
src=$1
work=$2

readonly kId=org.tilvero.Tilvero
readonly kVersion=1.00
readonly kReleaseDate=2026-12-13
readonly kMaintainer="Tilvero developers <developers@tilvero.org>"
readonly kIconSizes=(16 22 24 32 48 64 128 256)

fail() { echo "package test: $*" >&2; exit 1; }

# Each tool and the Debian package it comes in.
for need in cmake:cmake cpack:cmake apt-get:apt dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev lintian:lintian appstreamcli:appstream \
            desktop-file-validate:desktop-file-utils man:man-db Xvfb:xvfb xwininfo:x11-utils xprop:x11-utils; do
  tool=${need%%:*}
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed (apt-get install ${need#*:})"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work"
cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTILVERO_TESTS=OFF -DTILVERO_BENCH=OFF -DTILVERO_TOOLS=OFF >/dev/null
cmake --build "$work/build" >/dev/null
(cd "$work/build" && cpack -G DEB >/dev/null)
deb=$(ls "$work"/build/tilvero_*.deb)
echo "built $deb"

# Debian's checker: no error and no warning (information tags are shown).
status=0
lintian --info --display-info --fail-on error,warning "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" || status=$?
sed -n '/^[EWI]: /p' "$work/lintian.txt"
tags=$(sed -n 's/^[EW]: tilvero[^:]*: \([^ ]*\).*/\1/p' "$work/lintian.txt" | sort -u | tr '\n' ' ')
[[ -z "$tags" ]] || fail "lintian reports errors or warnings: $tags(explanations in $work/lintian.txt)"
((status == 0)) || fail "lintian failed with status $status: $(cat "$work/lintian.err")"
echo "lintian: no errors, no warnings"

# What the package says of itself.
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == tilvero ]] || fail "package name is $(field Package)"
[[ $(field Version) == "$kVersion" ]] || fail "package version is $(field Version), not $kVersion"
[[ $(field Section) == games ]] || fail "section is $(field Section), not games"
[[ $(field Maintainer) == "$kMaintainer" ]] || fail "maintainer is $(field Maintainer)"
depends=$(field Depends)
echo "Depends: $depends"
for dep in libqt6widgets6 libqt6gui6 libqt6core6 libqt6dbus6 libxcb1 libxcb-shm0 qt6-qpa-plugins qt6-wayland fonts-dejavu-core; do
  grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep"
done
# Every package it depends on exists and can be installed here.
apt-get install --simulate "$deb" >"$work/apt.txt" 2>&1 || fail "apt cannot install the package: $(tail -5 "$work/apt.txt")"

# What it installs.
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
wanted=(./usr/games/tilvero ./usr/share/applications/$kId.desktop ./usr/share/metainfo/$kId.metainfo.xml
        ./usr/share/man/man6/tilvero.6.gz ./usr/share/doc/tilvero/changelog.gz ./usr/share/doc/tilvero/copyright
        ./usr/share/icons/hicolor/scalable/apps/tilvero.svg)
for size in "${kIconSizes[@]}"; do wanted+=("./usr/share/icons/hicolor/${size}x${size}/apps/tilvero.png"); done
for file in "${wanted[@]}"; do
  grep -qx "$file" <<<"$contents" || fail "package lacks $file"
done
! grep -q '^\./usr/bin/' <<<"$contents" || fail "a game's program belongs in /usr/games, not /usr/bin"

root="$work/root"
dpkg-deb -x "$deb" "$root"

# Every icon is the size its folder says.
for size in "${kIconSizes[@]}"; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/tilvero.png"
  [[ $(od -An -tx1 -N8 "$png" | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "$png is not a PNG"
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [[ "$w x $h" == "$size x $size" ]] || fail "$png is ${w}x$h, not ${size}x$size"
done
grep -q '<svg ' "$root/usr/share/icons/hicolor/scalable/apps/tilvero.svg" || fail "the scalable icon is not an SVG"
echo "icons: ${kIconSizes[*]} and scalable"

# The desktop entry.
desktop="$root/usr/share/applications/$kId.desktop"
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
# KWin gives its screenshot to the program named by Exec when the entry
# declares the interface.
# The launch feedback lasts until the program's first window appears.
for line in Name=Tilvero Exec=/usr/games/tilvero Icon=tilvero X-Tilvero-Version=$kVersion \
  X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2 StartupNotify=true; do
  grep -qx "$line" "$desktop" || fail "the desktop entry lacks $line"
done
grep -q "^Categories=.*Game;" "$desktop" || fail "the desktop entry is not in the Game category"

# The AppStream metadata, alone and with the desktop entry it names.
metainfo="$root/usr/share/metainfo/$kId.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.txt" 2>&1 || fail "appstreamcli rejects the metadata: $(cat "$work/appstream.txt")"
appstreamcli validate-tree --no-net "$root" >>"$work/appstream.txt" 2>&1 || fail "appstreamcli rejects the installed tree: $(cat "$work/appstream.txt")"
! grep -E '^ *[EW]: ' "$work/appstream.txt" || fail "appstreamcli reports errors or warnings"
for element in "<id>$kId</id>" "<launchable type=\"desktop-id\">$kId.desktop</launchable>" \
               "<project_license>MIT</project_license>" "<metadata_license>CC0-1.0</metadata_license>" \
               "<release version=\"$kVersion\" date=\"$kReleaseDate\">" "<content_rating type=\"oars-"; do
  grep -qF "$element" "$metainfo" || fail "the metadata lacks $element"
done
echo "desktop entry and AppStream metadata: valid"

# The manual page, changelog and copyright.
manual=$(zcat "$root/usr/share/man/man6/tilvero.6.gz")
for heading in NAME SYNOPSIS DESCRIPTION KEYS DESKTOPS FILES 'EXIT STATUS'; do
  grep -qx ".SH $heading" <<<"$manual" || fail "the manual page has no $heading section"
done
[[ $(zcat "$root/usr/share/doc/tilvero/changelog.gz" | head -1) == "tilvero ($kVersion) "* ]] ||
  fail "the changelog's latest entry is not version $kVersion"
copyright="$root/usr/share/doc/tilvero/copyright"
grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$copyright" ||
  fail "the copyright file is not machine-readable (DEP-5)"
diff <(sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE") \
     <(awk '/^License: MIT$/ {n++; next} n == 2' "$copyright" | sed -e 's/^ //' -e 's/^\.$//') >"$work/licence.diff" ||
  fail "the copyright file's MIT licence text differs from LICENSE: $(cat "$work/licence.diff")"

# The unpacked program runs and shows its window, which a dock can match to
# the desktop entry.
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
# On our X server, not in the Wayland session the test may run in.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
"$root/usr/games/tilvero" >"$work/program.log" 2>&1 &
app=$!
for _ in $(seq 100); do
  if xwininfo -name Form1 >/dev/null 2>&1; then
    geometry=$(xwininfo -name Form1 | grep -E "Width|Height|Map State")
    echo "$geometry"
    if grep -q "IsViewable" <<<"$geometry"; then
      echo "the installed program's window is up"
      wm_class=$(xprop -name Form1 WM_CLASS)
      startup_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
      [[ -n "$startup_class" && "$wm_class" == *", \"$startup_class\"" ]] ||
        fail "the window's $wm_class does not match the desktop entry's StartupWMClass=$startup_class"
      exit 0
    fi
  fi
  kill -0 $app 2>/dev/null || fail "the installed program ended: $(cat "$work/program.log")"
  sleep 0.2
done
fail "the installed program showed no window within 20 s"
