# Sourced by the scripts that need a virtual display of their own:
#   start_xvfb LOG   starts Xvfb on a display number nobody holds, its output
#                    in LOG; sets xvfb_display (":N") and xvfb_pid, and
#                    returns 1 when no display could be started.
#   stop_xvfb        ends it and waits for its end (nothing when none was
#                    started).
# The server never resets: by default an X server starts over whenever its
# last client leaves, and a program connecting at that moment would find no
# display. A server started at the same moment elsewhere may take the number
# first (its lock wins): then the next free number is tried.
xvfb_pid=
xvfb_display=
start_xvfb() {
  local n
  for n in $(seq 91 199); do
    { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
    Xvfb ":$n" -screen 0 1280x1024x24 +extension GLX -noreset -nolisten tcp >"$1" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      { [ -e "/tmp/.X11-unix/X$n" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; } && break
      sleep 0.1
    done
    # Ours when it runs and the lock holds its process id.
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ] &&
      [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$xvfb_pid" ]; then
      xvfb_display=":$n"
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  done
  return 1
}
stop_xvfb() {
  if [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; then
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  xvfb_pid=
  return 0
}
