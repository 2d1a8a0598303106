#!/usr/bin/env bash
# Every effect of the dialog, as a user reaches it: the program starts on a
# small copy of the sample photo, the effect is chosen in the effect switch,
# its "Factory Default" is clicked in the factory presets, OK is pressed; the
# saved file must equal the one the run without a window saves for that
# preset. Effects the switch does not offer start with one of their presets.
# A picture of each window, taken before OK, goes to SHOTS/<effect>.png.
# Run inside an X display (scripts/xvfb-ui.sh).
#   bash dialog-e2e.sh DIALOG_RUN DIDORA PHOTO SHOTS
set -euo pipefail
run=$1
didora=$2
photo=$3
shots=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$HOME" "$XDG_RUNTIME_DIR" "$shots"
chmod 700 "$XDG_RUNTIME_DIR"
# The product-improvement question comes over the first main window of a
# fresh settings store and waits for an answer: these runs give it beforehand.
mkdir -p "$XDG_CONFIG_HOME/Dodedida"
printf '[FilterDialog]\nAnalyticsEnabled=false\n' >"$XDG_CONFIG_HOME/Dodedida/Didora 7.conf"
"$run" --small-copy "$photo" "$work/small.jpg" 320

failed=0
count=0
while read -r code name offered; do
  count=$((count + 1))
  cp "$work/small.jpg" "$work/ui.jpg"
  cp "$work/small.jpg" "$work/no-window.jpg"
  rm -f "$shots/$name.png" "$work/preset"
  start=()
  if [ "$offered" != 1 ]; then
    # Reached only through a preset: start on it, then apply the factory
    # default in the window.
    start=(-s:"factory|$name/|Factory Default")
  fi
  status=0
  DIDORA_DIALOG_EFFECT=$code DIDORA_DIALOG_SHOT="$shots/$name.png" DIDORA_DIALOG_PRESET_OUT="$work/preset" \
    "$run" "${start[@]}" "$work/ui.jpg" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAIL $code $name: the dialog run ended with status $status" >&2
    failed=1
    continue
  fi
  preset=$(cat "$work/preset")
  effect_folder=$(basename "$(dirname "$preset")")
  QT_QPA_PLATFORM=offscreen "$didora" -no-ui -s:"factory|$effect_folder/|Factory Default" "$work/no-window.jpg"
  if ! cmp -s "$work/no-window.jpg" "$work/ui.jpg"; then
    echo "FAIL $code $name: OK saved other pixels than the run without a window" >&2
    failed=1
    continue
  fi
  if [ ! -s "$shots/$name.png" ]; then
    echo "FAIL $code $name: no picture of the window" >&2
    failed=1
    continue
  fi
  if cmp -s "$work/small.jpg" "$work/ui.jpg"; then
    echo "ok $code $name (the factory default leaves this photo as it was)"
  else
    echo "ok $code $name"
  fi
done < <("$run" --list)
if [ "$count" -eq 0 ]; then
  echo "FAIL: no effect panel installed" >&2
  exit 1
fi
exit $failed
