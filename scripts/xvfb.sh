# Sourced by the scripts: starts a private virtual X display (Mesa's llvmpipe renders into it)
# unless TOVARO_USE_DISPLAY is set, exports DISPLAY and stops the server when the script exits.
start_virtual_display() {
  if [ -n "${TOVARO_USE_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then return 0; fi
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] || break
  done
  # -noreset: without it the server resets whenever its last client leaves, and a test process
  # that connects during the reset fails to open the display.
  Xvfb ":${n}" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  TOVARO_XVFB_PID=$!
  trap 'kill ${TOVARO_XVFB_PID} 2>/dev/null || true' EXIT
  export DISPLAY=":${n}"
  local i
  for i in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdpyinfo >/dev/null 2>&1 || { echo "virtual display ${DISPLAY} did not start" >&2; return 1; }
  # Software rendering everywhere, so results do not depend on a GPU that happens to be there.
  export LIBGL_ALWAYS_SOFTWARE=1
  export GALLIUM_DRIVER=llvmpipe
}
