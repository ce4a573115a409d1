#!/usr/bin/env bash
# Installs what the suite needs, builds every program of the suite (the flow
# guide starts the check and upload programs) and starts the data-entry
# program VKRMain. Without a display ($DISPLAY and $WAYLAND_DISPLAY unset) it says
# so and starts the program on a virtual X display (Xvfb) shown by a VNC
# server that listens on this machine's loopback only, port
# ${VKR_VNC_PORT:-5900}: reach it from the machine itself, or from another
# through an SSH tunnel (ssh -L 5900:localhost:5900 <machine>).
set -euo pipefail
source "$(dirname "$0")/configure.sh"
cmake --build "$build" -j "$jobs" --target programs
program="$build/bin/VKRMain"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$program" "$@"
fi

# The virtual display and its VNC server, installed on first use only (the
# test command does not need them).
for p in xvfb x11vnc; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q xvfb x11vnc >&2
    break
  fi
done

port=${VKR_VNC_PORT:-5900}
screen=99
while [ -e "/tmp/.X11-unix/X$screen" ] || [ -e "/tmp/.X$screen-lock" ]; do screen=$((screen + 1)); done
Xvfb ":$screen" -screen 0 1280x800x24 -nolisten tcp &
xvfb_pid=$!
vnc_pid=
cleanup() {
  [ -n "$vnc_pid" ] && kill "$vnc_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$screen" ] && break; sleep 0.1; done
x11vnc -quiet -display ":$screen" -localhost -rfbport "$port" -forever -shared -nopw >/dev/null 2>&1 &
vnc_pid=$!
echo "No display found. VKRMain runs on a virtual display shown by VNC on localhost:$port" >&2
echo "(loopback only; from another machine: ssh -L $port:localhost:$port <this machine>, then vncviewer localhost:$port)." >&2
DISPLAY=":$screen" QT_QPA_PLATFORM=xcb "$program" "$@"
