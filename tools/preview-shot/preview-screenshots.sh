#!/usr/bin/env bash
# The preview's screenshots: Bevel's factory default on the sample photo at
# fit and at 100 % (the photo enlarged and cut to an oval layer, so the
# checkerboard shows around the bevelled shape),
# and the progress bar over the low-resolution result while a long
# full-resolution pass (Glass, on one thread) runs.
# Usage: preview-screenshots.sh <preview-shot> <sample.jpg> <output folder> [xvfb-run]
set -euo pipefail
tool=$1
sample=$2
out=$3
xvfb=${4:-}
mkdir -p "$out"
run() {
  if [ -n "$xvfb" ]; then
    # A random first display keeps runs side by side (ctest -j) apart; the
    # server never starts over while the tool runs (see scripts/xvfb-ui.sh).
    "$xvfb" -n $((100 + RANDOM % 800)) -a -s "-screen 0 1920x1200x24 -nolisten tcp -noreset" "$tool" "$@"
  else
    QT_QPA_PLATFORM=offscreen "$tool" "$@"
  fi
}
run "$sample" "factory|Bevel/|Factory Default" fit 900x700 "$out/scene-fit.png"
run --cutout --scale 2 "$sample" "factory|Bevel/|Factory Default" 1 900x700 "$out/scene-100.png" --center 860,560
# The photo six times enlarged: Glass's pass on one thread then runs about
# three seconds, so its bar is shown and fills on any machine (four times, it
# ended about a second in, before its bar was drawn filled).
run --progress --threads 1 --scale 6 "$sample" "factory|Glass/|Factory Default" 1 1200x800 "$out/scene-progress.png" --center 1500,1350
