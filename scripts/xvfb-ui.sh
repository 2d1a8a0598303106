#!/usr/bin/env bash
# Runs a program of the user interface under its own virtual X display (a
# free display picked at random, tried again when another run took it
# first), on the xcb platform: screenshot sheets and tests that read real
# screen pixels.
#   bash scripts/xvfb-ui.sh <program> [arguments...]
# XVFB_SCREEN sets the display's size and depth (default 1600x1200x24).
# Exit 77 when xvfb-run is missing.
set -euo pipefail
if ! command -v xvfb-run >/dev/null || ! command -v xauth >/dev/null; then
  echo "xvfb-ui: xvfb-run or xauth not found (scripts/setup-deps.sh installs them)" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# xvfb-run -a takes the first display without a lock file from its start
# number on (-n before -a: the other way round the start is ignored); a
# random start keeps simultaneous runs apart, and a run whose display was
# taken between the look and the start of its server, or which cannot reach
# its display, tries again (the display is asked for its size first where
# xdotool is there to ask).
# -noreset: by default the server starts over whenever its last client leaves
# and drops a client that connects meanwhile; here the size check, then each
# look for a window, leave while the program under test is connecting.
for attempt in 1 2 3 4 5; do
  status=0
  xvfb-run -n $((100 + RANDOM % 800)) -a -f "$work/Xauthority" -e "$work/xvfb.log" \
    -s "-screen 0 ${XVFB_SCREEN:-1600x1200x24} -nolisten tcp -noreset" \
    bash -c 'if command -v xdotool >/dev/null && ! xdotool getdisplaygeometry >/dev/null 2>&1; then
               echo "xvfb-ui: display $DISPLAY cannot be reached" >&2; exit 1
             fi
             touch "$0/started"; exec env QT_QPA_PLATFORM=xcb "$@"' "$work" "$@" 2>"$work/stderr" || status=$?
  if [ "$status" -eq 0 ] || [ -e "$work/started" ]; then
    cat "$work/stderr" >&2
    exit "$status"
  fi
  echo "xvfb-ui: no virtual display (attempt $attempt)" >&2
  cat "$work/stderr" "$work/xvfb.log" >&2 2>/dev/null || true
done
exit 1
