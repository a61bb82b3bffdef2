# Sourced by the session tests (bash).
#
# private_bus_config TYPE LISTEN SERVICES: prints the configuration of a
# private bus of TYPE (session, or system for a stand-in system bus)
# listening at LISTEN, on which the session's programs may own any name and
# send anywhere. SERVICES says what the bus may start: "standard" (the
# desktop's own services), "none", or a folder of service files.
private_bus_config() {
  local type=$1 listen=$2 services=$3 servicedir
  case $services in
    standard) servicedir="<standard_session_servicedirs/>" ;;
    none) servicedir="" ;;
    *) servicedir="<servicedir>$services</servicedir>" ;;
  esac
  cat <<CONFIG
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$type</type>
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
