#!/usr/bin/env bash
# Installs what the suite needs, builds every program of the suite (the flow
# guide starts the check and upload programs) and starts the data-entry
# program VKRMain. Without a display ($DISPLAY and $WAYLAND_DISPLAY unset) it
# says so and starts the program on a virtual X display (Xvfb, with the
# openbox window manager) shown by a VNC server that listens on this machine's
# loopback only, port ${VKR_VNC_PORT:-5900}, with a password made at each
# start: reach it from the machine itself, or from another through an SSH
# tunnel (ssh -L 5900:localhost:5900 <machine>).
set -euo pipefail
source "$(dirname "$0")/configure.sh"
cmake --build "$build" -j "$jobs" --target programs
program="$build/bin/VKRMain"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$program" "$@"
fi

# The virtual display, its window manager (title bars to move, resize and
# close the windows; dialogs placed over their owner) and its VNC server,
# installed on first use only (the test command does not need them).
display_pkgs=(xvfb openbox x11vnc)
for p in "${display_pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${display_pkgs[@]}" >&2
    break
  fi
done

port=${VKR_VNC_PORT:-5900}
screen=99
while [ -e "/tmp/.X11-unix/X$screen" ] || [ -e "/tmp/.X$screen-lock" ]; do screen=$((screen + 1)); done
# A folder of this user only for the session's VNC password and the logs of
# the display's programs.
session=$(umask 077 && mktemp -d "${TMPDIR:-/tmp}/vkr-display.XXXXXX")
log="$session/display.log"
Xvfb ":$screen" -screen 0 1280x800x24 -nolisten tcp >>"$log" 2>&1 &
xvfb_pid=$!
wm_pid=
vnc_pid=
cleanup() {
  [ -n "$vnc_pid" ] && kill "$vnc_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -f "$session/passwd"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$screen" ] && break; sleep 0.1; done
DISPLAY=":$screen" openbox >>"$log" 2>&1 &
wm_pid=$!
# A fresh password for this session, made here and kept in a file only this
# user can read (never on a command line).
password=$(head -c 48 /dev/urandom | base64 | LC_ALL=C tr -dc 'A-Za-z0-9')
(umask 077 && printf '%s\n' "${password:0:8}" >"$session/passwd")
unset password
x11vnc -quiet -display ":$screen" -localhost -rfbport "$port" -forever -shared \
  -passwdfile "$session/passwd" -o "$log" >>"$log" 2>&1 &
vnc_pid=$!
sleep 0.5
if ! kill -0 "$vnc_pid" 2>/dev/null; then
  echo "The VNC server did not start; see $log" >&2
  exit 1
fi
echo "No display found. VKRMain runs on a virtual display shown by VNC on localhost:$port" >&2
echo "(loopback only; from another machine: ssh -L $port:localhost:$port <this machine>, then vncviewer localhost:$port)." >&2
echo "The VNC password of this session is in $session/passwd (readable by you only)." >&2
echo "The display's messages go to $log." >&2
DISPLAY=":$screen" QT_QPA_PLATFORM=xcb "$program" "$@"
