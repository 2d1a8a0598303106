#!/usr/bin/env bash
# The keys of the effect dialog pressed for real (xdotool, to whatever window
# has the keyboard) on a copy of a photo, under a virtual X display:
#   - Return in the zoom field applies the zoom; Return in a slider's box
#     commits its value; the window stays open and the photo as it was, and
#     Escape then cancels (status 2);
#   - after a user preset is saved with the button in the preset pane (its
#     box answered with typed keys), Escape cancels (status 2);
#   - Return held down from the start (pressed again and again, each new
#     window given the keyboard as a window manager would): OK waits for the
#     picture, the render is not cancelled, and the saved file is the one the
#     run without a window saves.
# DIALOG_RUN is the program with its driver (dialog-run), DIDORA the program.
#   bash keys-e2e.sh DIALOG_RUN DIDORA PHOTO
set -uo pipefail
run=$1
didora=$2
photo=$3
if ! command -v xdotool >/dev/null; then
  echo "keys-e2e: xdotool not found (scripts/setup-deps.sh installs it)" >&2
  exit 77
fi
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME/Dodedida" "$XDG_DATA_HOME" "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '[FilterDialog]\nAnalyticsEnabled=false\n' >"$XDG_CONFIG_HOME/Dodedida/Didora 7.conf"
preset='factory|Bevel/|Factory Default'
failed=0

fail() {
  echo "FAIL $*" >&2
  failed=1
}

# Waits until the marker file holds a line starting with $1 while the
# program runs (at most 60 s).
wait_mark() {
  for _ in $(seq 600); do
    grep -q "^$1" "$work/mark" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Gives the program's newest visible window the keyboard, as a window manager
# does when a window appears.
focus_newest() {
  local w
  w=$(xdotool search --onlyvisible --classname didora 2>/dev/null | tail -1)
  [ -n "$w" ] && xdotool windowfocus --sync "$w" 2>/dev/null
}

# Waits up to 30 s for the program to end; its status, 124 when it did not.
wait_exit() {
  for _ in $(seq 300); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      local status=$?
      pid=
      return $status
    fi
    sleep 0.1
  done
  return 124
}

start_step() {
  cp "$photo" "$work/photo.jpg"
  rm -f "$work/mark"
  DIDORA_DIALOG_STEP=$1 DIDORA_DIALOG_MARK="$work/mark" "$run" -s:"$preset" "$work/photo.jpg" &
  pid=$!
  for _ in $(seq 600); do
    xdotool search --onlyvisible --classname didora >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  focus_newest
}

escape_cancels() {
  local what=$1
  xdotool key Escape
  wait_exit
  local status=$?
  if [ "$status" -ne 2 ]; then
    fail "$what: Escape ended the program with status $status, not 2 (cancelled)"
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    pid=
  fi
  cmp -s "$photo" "$work/photo.jpg" || fail "$what: the photo was changed"
}

for step in zoom slider; do
  start_step "$step"
  if ! wait_mark ready; then
    fail "$step: the field was not readied"
    continue
  fi
  xdotool key Return
  if ! wait_mark done; then
    if kill -0 "$pid" 2>/dev/null; then
      fail "$step: Return did not commit the field"
    else
      fail "$step: Return closed the window"
    fi
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    fail "$step: the window closed"
    wait "$pid"
    pid=
    cmp -s "$photo" "$work/photo.jpg" || fail "$step: the photo was overwritten"
    continue
  fi
  cmp -s "$photo" "$work/photo.jpg" || fail "$step: the photo was changed"
  escape_cancels "$step"
  [ "$failed" -eq 0 ] && echo "ok Return in the $step field commits it and leaves the window open"
done

start_step plus
if wait_mark dialog; then
  focus_newest
  xdotool type --delay 20 "Keys Preset"
  xdotool key Return
  if wait_mark ready; then
    escape_cancels "after saving a preset"
    [ "$failed" -eq 0 ] && echo "ok Escape after saving a preset cancels"
  else
    fail "plus: the preset was not saved"
  fi
else
  fail "plus: no preset box"
fi
[ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
pid=

# Return held from the start, on a photo large enough that the render's
# progress box shows while the key is still going.
"$run" --small-copy "$photo" "$work/large.jpg" 3000
cp "$work/large.jpg" "$work/held.jpg"
cp "$work/large.jpg" "$work/no-window.jpg"
QT_QPA_PLATFORM=offscreen "$didora" -no-ui -s:"$preset" "$work/no-window.jpg"
"$didora" -s:"$preset" "$work/held.jpg" 2>"$work/held.err" &
pid=$!
focused=
for _ in $(seq 3000); do
  kill -0 "$pid" 2>/dev/null || break
  w=$(xdotool search --onlyvisible --classname didora 2>/dev/null | tail -1)
  if [ -n "$w" ] && [ "$w" != "$focused" ]; then
    xdotool windowfocus "$w" 2>/dev/null && focused=$w
  fi
  xdotool key Return 2>/dev/null
  sleep 0.02
done
wait_exit
status=$?
if [ "$status" -ne 0 ]; then
  fail "Return held: the program ended with status $status ($(cat "$work/held.err"))"
elif ! cmp -s "$work/no-window.jpg" "$work/held.jpg"; then
  fail "Return held: the saved file is not the run without a window's"
else
  echo "ok Return held from the start saves the preset's render"
fi

# OK, then Escape in the render's progress box: nothing is saved, the reason
# is given and no history entry is written. The render is one that takes a
# good part of a second on this photo: a quick one may end and save between
# the box showing and the Escape reaching it.
cp "$work/large.jpg" "$work/cancelled.jpg"
rm -rf "$XDG_DATA_HOME"
mkdir -p "$XDG_DATA_HOME"
"$didora" -s:'factory|Swirl/|Factory Default' "$work/cancelled.jpg" 2>"$work/cancelled.err" &
pid=$!
focused=
pressed=
for _ in $(seq 3000); do
  kill -0 "$pid" 2>/dev/null || break
  w=$(xdotool search --onlyvisible --classname didora 2>/dev/null | tail -1)
  if [ -n "$w" ] && [ "$w" != "$focused" ]; then
    xdotool windowfocus --sync "$w" 2>/dev/null && focused=$w
    case "$(xdotool getwindowname "$w" 2>/dev/null)" in
      *"|"*) [ -z "$pressed" ] && xdotool key Return && pressed=ok ;;
      "Didora 7") [ "$pressed" = ok ] && xdotool key Escape && pressed=escape ;;
      *) xdotool key Return ;;
    esac
  fi
  sleep 0.02
done
wait_exit
status=$?
if [ "$pressed" != escape ]; then
  echo "note: the render ended before its progress box could be cancelled; nothing to check" >&2
elif [ "$status" -eq 0 ]; then
  fail "cancelled render: the program ended with status 0"
elif ! [ -s "$work/cancelled.err" ]; then
  fail "cancelled render: the program ended with status $status and said nothing"
elif ! cmp -s "$work/large.jpg" "$work/cancelled.jpg"; then
  fail "cancelled render: the photo was changed"
elif [ -n "$(find "$XDG_DATA_HOME" -path '*Recently Used*' -name '*.f1s' 2>/dev/null)" ]; then
  fail "cancelled render: a history entry was written for a run that saved nothing"
else
  echo "ok a cancelled render says why, keeps the photo and writes no history"
fi
exit $failed
