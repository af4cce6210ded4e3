# Sourced by the screenshots and the screen-reader dump: a desktop of their own to draw on.
#
# start_desktop WIDTH HEIGHT: starts Xvfb on the first free display from :77 and the openbox
# window manager on it, exports DISPLAY and adds both processes to the caller's array `pids`,
# which the caller's exit trap ends.
start_desktop() {
  local display=77
  while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
    display=$((display + 1))
  done
  export DISPLAY=:$display
  Xvfb "$DISPLAY" -screen 0 "$1x$2x24" -nolisten tcp &
  pids+=($!)
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  openbox &
  pids+=($!)
  sleep 1
}
