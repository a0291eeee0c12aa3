# Sourced by the X window tests. start_xvfb WORK [SCREEN] starts an Xvfb that
# answers, exports DISPLAY and adds its pid to the array pids; one that named a
# display but does not answer is tried again (seen now and then on a busy
# machine). Its log goes to WORK/xvfb.log.
start_xvfb() {
  local work=$1 screen=${2:-1024x768x24} attempt xvfb
  for attempt in 1 2 3; do
    : >"$work/display"
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp >>"$work/xvfb.log" 2>&1 &
    xvfb=$!
    pids+=($xvfb)
    exec 3>&-
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -1 "$work/display")"
    for _ in $(seq 50); do
      xdpyinfo >/dev/null 2>&1 && return 0
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    echo "Xvfb attempt $attempt: display $DISPLAY does not answer"
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  done
  cat "$work/xvfb.log"
  return 1
}

# start_openbox WORK starts openbox on DISPLAY and waits until it manages the
# screen (it names itself on the root window).
start_openbox() {
  local work=$1
  openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$work/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "openbox did not start"
  cat "$work/openbox.log"
  return 1
}

# tavrin_window LOG prints the id of the visible "Tavrin" window once it is
# shown (30 s at most); without one it prints LOG and fails.
tavrin_window() {
  local window=""
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Tavrin$' 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no Tavrin window" >&2; cat "$1" >&2; return 1; }
  echo "$window"
}
