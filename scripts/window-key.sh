#!/usr/bin/env bash
# Runs a program of the user interface, waits for its first visible window
# and types a key into it as a user would, then waits for the program to end
# and exits with its status. Run it inside an X display (scripts/xvfb-ui.sh).
#   bash scripts/window-key.sh KEY program [arguments...]
# WINDOW_CLASS names the window class to wait for (default didora),
# WINDOW_SETTLE the seconds to let the window work before the key (default 2),
# WINDOW_SHOT_TOOL and WINDOW_SHOT a program run as `TOOL SHOT` just before
# the key (one that saves a picture of the screen into SHOT).
# Exit 77 when xdotool is missing, 124 when no window appeared within 60 s;
# the program's own status when it ended without a window.
set -uo pipefail
if ! command -v xdotool >/dev/null; then
  echo "window-key: xdotool not found (scripts/setup-deps.sh installs it)" >&2
  exit 77
fi
key=$1
shift
"$@" &
pid=$!
window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --classname "${WINDOW_CLASS:-didora}" 2>/dev/null | head -1)
  [ -n "$window" ] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "window-key: the program ended before a window appeared" >&2
    wait "$pid"
    exit $?
  fi
  sleep 0.2
done
if [ -z "$window" ]; then
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "window-key: no window appeared" >&2
  exit 124
fi
sleep "${WINDOW_SETTLE:-2}"
if [ -n "${WINDOW_SHOT_TOOL:-}" ] && [ -n "${WINDOW_SHOT:-}" ]; then
  "$WINDOW_SHOT_TOOL" "$WINDOW_SHOT" || echo "window-key: no picture saved in $WINDOW_SHOT" >&2
fi
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --window "$window" "$key"
wait "$pid"
