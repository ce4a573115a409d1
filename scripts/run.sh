#!/usr/bin/env bash
# Installs what the suite needs, builds the data-entry program VKRMain and
# starts it. Without a display ($DISPLAY and $WAYLAND_DISPLAY unset) it says
# so and starts the program on Qt's vnc platform plug-in instead: connect a
# VNC viewer to port ${VKR_VNC_PORT:-5900} of this machine.
set -euo pipefail
source "$(dirname "$0")/configure.sh"
cmake --build "$build" -j "$jobs" --target VKRMain
program="$build/bin/VKRMain"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  port=${VKR_VNC_PORT:-5900}
  echo "No display found. Starting VKRMain on the vnc platform plug-in:" >&2
  echo "connect a VNC viewer to this machine's port $port (for example: vncviewer localhost:$port)." >&2
  echo "The vnc plug-in asks no password and listens on every interface: keep the port closed to others." >&2
  exec env QT_QPA_PLATFORM="vnc:size=1280x800:port=$port" "$program" "$@"
fi
exec "$program" "$@"
