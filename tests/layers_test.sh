#!/usr/bin/env bash
# The layers of the source tree, checked on what each file includes: the engine includes nothing
# of the game, the hosts, replays or the online parts; the game nothing of the hosts, replays or
# the online parts; the Host and what every front-end shares nothing of the game, replays or the
# online parts; replays nothing of the online parts or the front-ends; the game's
# leaderboard client nothing of the front-ends. A file that includes a header from a layer above
# its own fails the test. So does a circle among the game's folders (one folder's files including
# another's whose files include the first's, directly or through others: state/links.h is how a
# lower one reaches a higher one), and a World::frame called anywhere but in Host::frame (every
# frame goes through it, so that what records a run sees all of it).
#
#   bash tests/layers_test.sh [SOURCE_DIR]
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/.." && pwd)}/src"
engine='platform/(core|physics|anim|audio|ui|ads|storage|render)/'
game='(state|run|track|menu|lives_ads|cosmetic)/'
# The Host (src/host, not its front-ends in the folders below it), the simulator's console and
# what every front-end shares.
host='(host/[^/]+$|platform/(sim|app)/)'
replay='replay/'
online='leaderboard/'

# layer name; its files (an extended regular expression on the path under src/); what it may include
layers=(
  "engine;^${engine};^${engine}"
  "game;^${game};^(${engine}|${game})"
  "host;^${host};^(${engine}|${host})"
  "replay layer;^${replay};^(${engine}|${game}|${host}|${replay})"
  "leaderboard client;^${online};^(${engine}|${game}|${host}|${replay}|${online})"
)
files="$(find "$src" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)"
includes_of() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"; }

status=0
for layer in "${layers[@]}"; do
  IFS=";" read -r name folders allowed <<<"$layer"
  checked=0
  while IFS= read -r file; do
    rel="${file#"$src"/}"
    [[ "$rel" =~ $folders ]] || continue
    checked=$((checked + 1))
    while IFS= read -r header; do
      [[ "$header" =~ $allowed ]] && continue
      echo "$rel: the $name includes \"$header\", which lies above it"
      status=1
    done < <(includes_of "$file")
  done <<<"$files"
  [ "$checked" -gt 0 ] || { echo "no file of the $name under $src"; status=1; }
  echo "$name: $checked files"
done

# The game's folders: which includes which ("run menu": a file of run/ includes one of menu/).
edges="$(while IFS= read -r file; do
  rel="${file#"$src"/}"
  [[ "$rel" =~ ^${game} ]] || continue
  from="${rel%%/*}"
  while IFS= read -r header; do
    [[ "$header" =~ ^${game} ]] || continue
    to="${header%%/*}"
    [ "$to" = "$from" ] || echo "$from $to"
  done < <(includes_of "$file")
done <<<"$files" | sort -u)"
# Folders that include none of the others, or that none of the others include, cannot lie on a
# circle: take them away until none is left. What stays is a circle.
left="$edges"
while [ -n "$left" ]; do
  froms="$(awk '{print $1}' <<<"$left" | sort -u)" tos="$(awk '{print $2}' <<<"$left" | sort -u)"
  ends="$( (comm -23 <(echo "$tos") <(echo "$froms"); comm -23 <(echo "$froms") <(echo "$tos")) | sort -u)"
  [ -n "$ends" ] || break
  left="$(awk 'NR == FNR { end[$1] = 1; next } !($1 in end) && !($2 in end)' <(echo "$ends") <(echo "$left"))"
done
if [ -n "$left" ]; then
  echo "the game's folders include each other in a circle:"
  sed 's/^\([^ ]*\) \(.*\)/  \1\/ includes \2\//' <<<"$left"
  status=1
fi
echo "game folders: $(grep -c . <<<"$edges" || true) includes between them"

# World::frame: only Host::frame runs it.
while IFS= read -r hit; do
  echo "$hit: World::frame is called outside Host::frame"
  status=1
done < <(grep -rnE '(\bworld|world_|world\(\))(\.|->)frame\(' "$src" --include='*.cpp' --include='*.h' |
  grep -v "^$src/host/host.cpp:" | sed "s#^$src/##" || true)
exit "$status"
