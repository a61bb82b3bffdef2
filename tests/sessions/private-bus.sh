# Sourced by the session tests (bash).
#
# private_bus_config LISTEN SERVICES: prints the configuration of a private
# session bus listening at LISTEN, on which the session's programs may own
# any name and send anywhere. SERVICES says what the bus may start:
# "standard" (the desktop's own services) or a folder of service files.
private_bus_config() {
  local listen=$1 services=$2 servicedir
  if [[ $services == standard ]]; then
    servicedir="<standard_session_servicedirs/>"
  else
    servicedir="<servicedir>$services</servicedir>"
  fi
  cat <<CONFIG
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>$listen</listen>
  <auth>EXTERNAL</auth>
  $servicedir
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONFIG
}
