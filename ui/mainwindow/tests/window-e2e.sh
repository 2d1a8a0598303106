#!/usr/bin/env bash
# The program's effect dialog driven as a user would, under a virtual X
# display: started with a preset on a copy of a photo, Return (OK) saves the
# pixels the run without a window saves for that preset; Escape leaves the
# file byte for byte as it was and the exit status says cancelled (2).
#   bash window-e2e.sh DIDORA SOURCE_DIR PHOTO
set -euo pipefail
didora=$1
source_dir=$2
photo=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The product-improvement question comes over the first main window of a
# fresh settings store and waits for an answer: these runs give it beforehand.
mkdir -p "$XDG_CONFIG_HOME/Dodedida"
printf '[FilterDialog]\nAnalyticsEnabled=false\n' >"$XDG_CONFIG_HOME/Dodedida/Didora 7.conf"
preset='factory|Bevel/|Factory Default'
for name in no-window ok escape; do
  cp "$photo" "$work/$name.jpg"
done

QT_QPA_PLATFORM=offscreen "$didora" -no-ui -s:"$preset" "$work/no-window.jpg"

status=0
bash "$source_dir/scripts/window-key.sh" Return "$didora" -s:"$preset" "$work/ok.jpg" || status=$?
[ "$status" -eq 77 ] && exit 77
if [ "$status" -ne 0 ]; then
  echo "FAIL: OK ended with status $status" >&2
  exit 1
fi
if ! cmp -s "$work/no-window.jpg" "$work/ok.jpg"; then
  echo "FAIL: OK saved another file than the run without a window" >&2
  exit 1
fi
if cmp -s "$photo" "$work/ok.jpg"; then
  echo "FAIL: OK left the photo as it was" >&2
  exit 1
fi

status=0
bash "$source_dir/scripts/window-key.sh" Escape "$didora" -s:"$preset" "$work/escape.jpg" || status=$?
if [ "$status" -ne 2 ]; then
  echo "FAIL: Escape ended with status $status, not 2 (cancelled)" >&2
  exit 1
fi
if ! cmp -s "$photo" "$work/escape.jpg"; then
  echo "FAIL: Escape changed the file" >&2
  exit 1
fi
echo "window-e2e: OK saves the preset's render, Escape cancels and keeps the file"
