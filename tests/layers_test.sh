#!/usr/bin/env bash
# The layers of the source tree, checked on what each file includes: the engine includes nothing
# of the game, the hosts, replays or the online parts; the game nothing of the hosts, replays or
# the online parts; the headless host and what every front-end shares nothing of the game, replays
# or the online parts. A file that includes a header from a layer above its own fails the test.
#
#   bash tests/layers_test.sh [SOURCE_DIR]
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/.." && pwd)}/src"
engine='platform/(core|physics|anim|audio|ui|ads|storage|render)/'
game='(state|run|track|menu|lives_ads|cosmetic)/'
host='platform/(sim|app)/'

# layer name; its files (an extended regular expression on the path under src/); what it may include
layers=(
  "engine;^${engine};^${engine}"
  "game;^${game};^(${engine}|${game})"
  "host;^${host}[^/]+$;^(${engine}|${host}[^/]+$)"
)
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
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
  [ "$checked" -gt 0 ] || { echo "no file of the $name under $src"; status=1; }
  echo "$name: $checked files"
done
exit "$status"
