#!/usr/bin/env bash
# A run recorded in the window with its real (measured) frame times is computed again by
# `tapdrift verify` to the same end: the autopilot plays level 400 (a short level) in a hidden
# window; the window keeps the run as the data folder's last replay, and verify must match it
# and agree with the score the game saved. Needs an X server (skipped, 77, without one).
#
#   bash tests/replays/window_test.sh path/to/tapdrift
set -euo pipefail
exe="$1"
[ -n "${DISPLAY:-}" ] || { echo "no X server: skipped"; exit 77; }
data="$(mktemp -d /tmp/tapdrift-window-replay-XXXXXX)"
trap 'rm -rf "$data"' EXIT
printf 'pref set bestrec 40000\npref set cur_lvl_txt 400\npref set nxt_lvl_txt 401\n' |
  "$exe" sim --data-dir "$data" - >/dev/null
"$exe" play --autoplay --hidden --mute --seed 3 --data-dir "$data" --screenshot "$data/end.png" --after 40 >/dev/null
[ -f "$data/replays/last.tdr" ] || { echo "the window kept no replay"; exit 1; }
report="$("$exe" verify "$data/replays/last.tdr")"
echo "$report"
grep -qx 'status=match' <<<"$report"
saved="$(sed -n 's/^cur_rec=//p' "$data/prefs.txt")"
grep -qx "score=$saved" <<<"$report" || { echo "the game saved the score $saved"; exit 1; }
# The finished level's own run, kept as its best: on a quick machine the last run may already be
# the next level's.
[ -f "$data/replays/best-400.tdr" ] || { echo "no best replay of level 400"; exit 1; }
best="$("$exe" verify "$data/replays/best-400.tdr")"
grep -qx 'status=match' <<<"$best" && grep -qx 'level=400' <<<"$best" ||
  { echo "the best run of level 400 does not verify as level 400:"; echo "$best"; exit 1; }

# Watching it in the window leaves the player's saved game and replays as they were, and draws
# the replay's caption (a dark band) at the bottom of the screen.
before="$(cat "$data/prefs.txt" "$data/replays/index.txt" | md5sum)"
"$exe" play --replay "$data/replays/last.tdr" --hidden --mute --data-dir "$data" --screenshot "$data/watch.png" --after 2 >/dev/null
[ "$(cat "$data/prefs.txt" "$data/replays/index.txt" | md5sum)" = "$before" ] || { echo "watching changed the saved game"; exit 1; }
# The band darkens what lies under it: darker than the strip of the same game just above it.
# Debian's ImageMagick by its own names (scripts/deps.sh installs it): another convert or identify
# may stand earlier on PATH.
im_identify=identify-im6.q16 im_convert=convert-im6.q16
command -v "$im_identify" >/dev/null && command -v "$im_convert" >/dev/null ||
  { echo "ImageMagick is missing: run scripts/deps.sh"; exit 1; }
read -r w h < <("$im_identify" -format '%w %h\n' "$data/watch.png")
strip=$((h / 25))
mean() { "$im_convert" "$data/watch.png" -crop "${w}x${strip}+0+$1" -colorspace gray -format '%[fx:mean]' info:; }
band="$(mean $((h - strip)))"
above="$(mean $((h - 4 * strip)))"
awk -v b="$band" -v a="$above" 'BEGIN { exit !(b < 0.8 * a) }' ||
  { echo "no caption at the bottom (brightness $band, above it $above)"; exit 1; }
