#!/usr/bin/env bash
# Renders every factory preset of every effect that renders onto the bundled
# sample photo, at 8 and at 16 bit, with the program itself from the command
# line (-no-ui -s:"factory|..."), and writes one contact sheet per effect:
# build/gallery/<effect>.png (8-bit renders in the left column of each pair).
# The program has no selection, so effects that work from a shape's edges
# get a second sheet, build/gallery/<effect> (shape).png, of the same presets
# rendered on the photo through a fixed selection of three soft shapes
# (didora_gallery_shapes, in the render test support).
# For people to look at: nothing black, empty, seamed, speckled or banded,
# colours right, the effect visible at its defaults.
#
# Needs ImageMagick (convert, montage) for the TIFF copies and the sheets.
# EFFECTS="BrickWall Fur" limits the run to those preset folders.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
for tool in convert montage; do
  if ! command -v "$tool" >/dev/null; then
    echo "render-gallery: needs ImageMagick's $tool" >&2
    exit 1
  fi
done
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  bash scripts/build.sh
fi
cmake --build "$BUILD_DIR" --target didora reflection_maps sample_photo didora_factory_presets didora_gallery_shapes \
  ${BUILD_JOBS:+-j "$BUILD_JOBS"}

# A font file for the labels (ImageMagick's default font may be missing).
FONT=()
if command -v fc-match >/dev/null && font=$(fc-match -f '%{file}' sans 2>/dev/null) && [ -f "$font" ]; then
  FONT=(-font "$font")
fi

B=$(cd "$BUILD_DIR" && pwd)
PRESETS="$B/share/Dodedida/Didora 7/Didora"
OUT="$B/gallery"
WORK="$OUT/renders"
rm -rf "$WORK"
mkdir -p "$WORK"
convert "$B/samples/didora-sample.jpg" -depth 8 "$WORK/sample-8.tif"
convert "$B/samples/didora-sample.jpg" -depth 16 "$WORK/sample-16.tif"

failures=0
# The preset folders asked for (a name may hold a space, as "Super Star").
selected=()
for dir in "$PRESETS"/*/; do
  effect=$(basename "$dir")
  if [ -n "${EFFECTS:-}" ] && [[ " $EFFECTS " != *" $effect "* ]]; then
    continue
  fi
  selected+=("$effect")
  mkdir -p "$WORK/$effect"
  tiles=()
  for preset in "$dir"*.f1s; do
    base=$(basename "$preset" .f1s)
    if [[ "$base" == *__* ]]; then
      category="${base%%__*}"
      name="${base#*__}"
    else
      category=""
      name="$base"
    fi
    for depth in 8 16; do
      render="$WORK/$effect/$base-$depth.tif"
      cp "$WORK/sample-$depth.tif" "$render"
      if XDG_DATA_DIRS="$B/share" QT_QPA_PLATFORM=offscreen \
          "$B/app/didora" -no-ui -s:"factory|$effect/$category|$name" "$render" 2>"$render.log"; then
        convert "$render" -depth 8 "$render.png"
        tiles+=(-label "$base, $depth-bit" "$render.png")
      else
        echo "render-gallery: $effect \"$base\" at $depth bit failed: $(tail -n 1 "$render.log")" >&2
        failures=$((failures + 1))
      fi
    done
  done
  if [ ${#tiles[@]} -gt 0 ]; then
    montage "${FONT[@]}" "${tiles[@]}" -tile 4x -geometry 320x240+6+6 -pointsize 13 -background '#2b2b2b' \
      -fill '#e8e8e8' "$OUT/$effect.png"
    echo "$OUT/$effect.png"
  fi
done
# The effects that work from a shape, through one.
SHAPED="$WORK/shaped"
mkdir -p "$SHAPED"
# Without EFFECTS the tool takes every effect that works from a shape.
names=()
if [ -n "${EFFECTS:-}" ]; then
  names=("${selected[@]}")
fi
if ! shaped=$(XDG_DATA_DIRS="$B/share" QT_QPA_PLATFORM=offscreen "$B/effects/testing/didora_gallery_shapes" \
    "$B/samples/didora-sample.jpg" \
    "$SHAPED" "${names[@]}"); then
  echo "render-gallery: some renders through a shape failed" >&2
  failures=$((failures + 1))
fi
# One effect a line.
while IFS= read -r effect; do
  [ -n "$effect" ] || continue
  tiles=()
  for render in "$SHAPED/$effect"/*-8.png; do
    base=$(basename "$render" -8.png)
    for depth in 8 16; do
      [ -f "$SHAPED/$effect/$base-$depth.png" ] && tiles+=(-label "$base, $depth-bit" "$SHAPED/$effect/$base-$depth.png")
    done
  done
  if [ ${#tiles[@]} -gt 0 ]; then
    montage "${FONT[@]}" "${tiles[@]}" -tile 4x -geometry 320x240+6+6 -pointsize 13 -background '#2b2b2b' \
      -fill '#e8e8e8' "$OUT/$effect (shape).png"
    echo "$OUT/$effect (shape).png"
  fi
done <<<"$shaped"

if [ "$failures" -gt 0 ]; then
  echo "render-gallery: $failures renders failed" >&2
  exit 1
fi
