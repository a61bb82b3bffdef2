# Sourced by the GNOME sessions' inner parts (bash), from their work
# folder: what a GNOME Shell of its own needs before it starts. The caller
# defines poll, inner_fail and the array pids, and runs in the work folder,
# with the stand-in system bus's configuration in system-bus.conf and a
# logs folder.

# start_system_bus: the stand-in system bus, running and exported.
start_system_bus() {
  dbus-daemon --config-file=system-bus.conf --nofork --nopidfile >logs/system-bus.log 2>&1 &
  pids+=($!)
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/system_bus_socket
  poll test -S "$XDG_RUNTIME_DIR/system_bus_socket" || inner_fail "the stand-in system bus did not start"
}

# quiet_gnome_settings WALLPAPER OPTIONS: the wallpaper (a file) shown as
# OPTIONS says (centered, zoom...), and nothing that comes up by itself:
# no notification banners, no idle blanking, no lock.
quiet_gnome_settings() {
  {
    gsettings set org.gnome.desktop.background picture-uri "file://$1"
    gsettings set org.gnome.desktop.background picture-uri-dark "file://$1"
    gsettings set org.gnome.desktop.background picture-options "$2"
    gsettings set org.gnome.desktop.notifications show-banners false
    gsettings set org.gnome.desktop.session idle-delay 0
    gsettings set org.gnome.desktop.screensaver lock-enabled false
  } 2>logs/gsettings.log || inner_fail "gsettings failed: $(cat logs/gsettings.log)"
}
