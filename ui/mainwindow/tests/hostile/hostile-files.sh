#!/usr/bin/env bash
# Starts of the effect dialog among files a user's folders may hold after a
# bad copy, a crash or another program's meddling, one case a start, under a
# virtual X display (scripts/xvfb-ui.sh). In each case the window shows
# within the bound (START_BOUND seconds, default 60; a hang or a start of
# minutes fails), the message the case calls for is shown, the user cancels
# and the photo is left byte for byte as it was. A photo that does not exist
# opens no window: the message is shown and the start fails with the status
# of the run without a window.
#   bash hostile-files.sh START_RUN SOURCE_DIR PHOTO
set -euo pipefail
run=$1
source_dir=$2
photo=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DIDORA_START_BOUND=${START_BOUND:-60}
product="Dodedida/Didora 7"

# A clean home for one case, with the product-improvement question answered
# (it comes over the first window of a fresh settings store and waits).
fresh() {
  rm -rf "$work/home"
  export XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data HOME=$work/home/home \
    XDG_RUNTIME_DIR=$work/home/runtime
  mkdir -p "$XDG_CONFIG_HOME/Dodedida" "$XDG_DATA_HOME/$product" "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  settings="$XDG_CONFIG_HOME/Dodedida/Didora 7.conf"
  printf '[FilterDialog]\nAnalyticsEnabled=false\n' >"$settings"
  cp "$photo" "$work/photo.jpg"
}

# A preset whose name is `length` characters long.
preset_named() {
  printf '<setting set="Didora 7" filter="Didora" kwxml_version="1"><languages><lang locale="en_us" name="'
  head -c "$1" /dev/zero | tr '\0' n
  printf '" category="Hostile" desc=""/></languages><parameters>'
  printf '<param keyid="1181306191">1819108937</param></parameters></setting>\n'
}

failed=0
fail() {
  echo "FAIL $case: $*" >&2
  sed 's/^/  | /' "$work/stderr" >&2
  failed=1
}

# Runs the case's start; `expect` is a text a box must show.
start() {
  status=0
  DIDORA_START_EXPECT=$expect "$run" "$@" 2>"$work/stderr" || status=$?
}

# The window showed, the message was shown, the user cancelled (status 2)
# and the photo is as it was.
expect_window() {
  grep -q '^window: shown$' "$work/stderr" || fail "no window"
  echo "hostile-files: $case: window $(sed -n 's/^window: \([0-9]* ms\) after the start$/\1/p' "$work/stderr")"
  [ "$status" -eq 2 ] || fail "ended with status $status, not 2 (cancelled)"
  cmp -s "$photo" "$work/photo.jpg" || fail "the photo changed"
}

case="a user preset whose name is 5 MB long"
fresh
mkdir -p "$XDG_DATA_HOME/$product/Didora/Fire"
huge="$XDG_DATA_HOME/$product/Didora/Fire/Hostile__Huge.f1s"
preset_named 5242880 >"$huge"
# Its cache entry from an earlier start, as a reader without bounds wrote it.
{
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<cached>\n    <setting cat="Hostile" name="'
  head -c 5242880 /dev/zero | tr '\0' n
  printf '" desc="" filterMode="1819108937" path="%s"/>\n</cached>\n' "$huge"
} >"$XDG_DATA_HOME/$product/userCache.xml"
expect="Hostile__Huge.f1s"
start "$work/photo.jpg"
expect_window
[ "$(grep -c '^box: .*Hostile__Huge.f1s' "$work/stderr")" -eq 1 ] || fail "the preset is not named once"

case="a 27-byte GIF in the maps folder, with a logical screen 65,296 pixels wide"
fresh
maps="$XDG_DATA_HOME/$product/ReflectionMaps"
mkdir -p "$maps" "$XDG_DATA_HOME/$product/Didora/Chrome"
echo R0lGODlhEP8AAAAAACwAAAAOowD/ALM+BQA7 | base64 -d >"$maps/hostile.jpg"
cat >"$maps/hostile.f1s" <<'COMPANION'
<setting set="Didora 7" filter="Reflection Maps" kwxml_version="1"><languages><lang locale="en_us" name="Hostile" category="" desc=""/></languages><parameters><param keyid="1382436208">hostile.jpg</param></parameters></setting>
COMPANION
sed 's|<param keyid="1128821357">[^<]*</param>|<param keyid="1128821357">1*^*0*^*50*^*50*^*hostile.jpg</param>|' \
  "$source_dir/data/presets/Didora/Chrome/Factory Default.f1s" |
  sed 's|name="Factory Default" category=""|name="Map" category="Hostile"|' \
    >"$XDG_DATA_HOME/$product/Didora/Chrome/Hostile__Map.f1s"
expect=
start -s:"user|Hostile|Map" "$work/photo.jpg"
expect_window
grep -q 'reflection map "hostile.jpg" cannot be read' "$work/stderr" || fail "the map is not said to be unreadable"

case="a settings file that is a FIFO"
fresh
rm "$settings"
mkfifo "$settings"
expect="is not a regular file"
start "$work/photo.jpg"
expect_window
[ -p "$settings.set-aside" ] || fail "the FIFO was not set aside"

case="a settings file of 100 MB"
fresh
truncate -s 100M "$settings"
expect="far larger than any the program writes"
start "$work/photo.jpg"
expect_window
[ "$(stat -c %s "$settings.set-aside")" -eq 104857600 ] || fail "the file was not set aside whole"

for missing in /nonexistent/a.jpg http://example.com/a.jpg file:///nonexistent/a.jpg; do
  case="the photo $missing"
  fresh
  expect=
  start "$missing"
  QT_QPA_PLATFORM=offscreen "$run" -no-ui -s:"factory|BrushedMetal/|Factory Default" "$missing" 2>/dev/null &&
    no_window=0 || no_window=$?
  ! grep -q '^window: shown$' "$work/stderr" || fail "a window opened"
  grep -qF "box: '$missing' does not exist." "$work/stderr" || fail "the message is not shown"
  [ "$status" -eq "$no_window" ] && [ "$status" -ne 0 ] ||
    fail "ended with status $status, the run without a window with $no_window"
done

[ "$failed" -eq 0 ] || exit 1
echo "hostile-files: every start showed its window or its message within ${DIDORA_START_BOUND} s; no photo changed"
