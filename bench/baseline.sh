# Sourced by the side-by-side scripts (compare_main.sh, reload_vs_main.sh): an older commit's
# source tree, extracted once into build/baseline-HASH and configured with the release preset, so
# every comparison builds the same old tree once and only the targets it needs.
#   baseline_tree ROOT COMMIT   prints the tree's folder (its build: FOLDER/build/release)
#   build_both ROOT FOLDER TARGET   builds TARGET in that tree and in ROOT's release build ($JOBS
#                                   jobs, default 6)
baseline_tree() {
  local root="$1" hash cache
  hash="$(git -C "$root" rev-parse --short "$2^{commit}")"
  cache="$root/build/baseline-$hash"
  if [[ ! -f "$cache/build/release/build.ninja" ]]; then
    echo "extracting $hash once into $cache" >&2
    rm -rf "$cache"
    mkdir -p "$cache"
    git -C "$root" archive "$hash" | tar -x -C "$cache"
    (cd "$cache" && cmake --preset release -DTAPDRIFT_TESTS=OFF >/dev/null)
  fi
  echo "$cache"
}

build_both() {
  local root="$1" cache="$2" target="$3" jobs="${JOBS:-6}"
  cmake --build "$cache/build/release" --target "$target" -j "$jobs" >/dev/null
  echo "building this tree (release)" >&2
  (cd "$root" && cmake --preset release >/dev/null)
  cmake --build "$root/build/release" --target "$target" -j "$jobs" >/dev/null
}
