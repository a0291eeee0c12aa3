#!/usr/bin/env bash
# Runs a test program in a real X window: its own Xvfb, with openbox as the
# window manager or with none, both stopped when it ends.
# Arguments: none|openbox, the program, its arguments.
set -euo pipefail
wm=$1
shift
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/xdisplay.sh"
start_xvfb "$work" 1280x800x24
[ "$wm" = none ] || start_openbox "$work"

export QT_QPA_PLATFORM=xcb
timeout --kill-after=5 240 "$@"
