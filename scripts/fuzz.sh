#!/usr/bin/env bash
# Runs each libFuzzer target of fuzz/ for SECONDS (default 60) and fails at the first crash,
# leak, hang or broken check. The targets are built with the `fuzz` preset (clang 14,
# AddressSanitizer and UndefinedBehaviorSanitizer); each starts from a seed corpus made of the
# real files (the scenes, the scenario scripts, saved preferences) plus what earlier runs found
# (build/fuzz/corpus/TARGET). An input that fails is written to build/fuzz/findings/TARGET/;
# replay it with build/fuzz/fuzz/TARGET FILE.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
#   (targets: scene_loader prefs_format web_storage sim_script replay_reader http_request)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene_loader prefs_format web_storage sim_script replay_reader http_request)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}" >/dev/null

# The seeds, made afresh from the files they stand for.
seeds() {
  local dir=build/fuzz/seeds/$1
  rm -rf "$dir"
  mkdir -p "$dir"
  case $1 in
    scene_loader) cp data/scenes/*.json "$dir"/ && find tests -name '*.json' -exec cp {} "$dir"/ \; ;;
    prefs_format) cp fuzz/seeds/prefs/* "$dir"/ ;;
    # One entry, and one followed by an earlier damaged copy (entries split at NUL bytes).
    web_storage)
      cp fuzz/seeds/prefs/* "$dir"/
      { cat fuzz/seeds/prefs/played.txt; printf '\0'; head -c 40 fuzz/seeds/prefs/played.txt; } >"$dir"/with_damaged
      ;;
    sim_script) find tests -name '*.sim' | while read -r f; do cp "$f" "$dir/$(echo "$f" | tr / _)"; done ;;
    # The golden replays, and each of them recorded again in the text form by the release build.
    replay_reader)
      cp tests/replays/*.tdr "$dir"/
      [ -x build/release/tapdrift ] || {
        cmake --preset release >/dev/null && cmake --build --preset release -j "${JOBS:-$(nproc)}" --target tapdrift >/dev/null
      }
      for script in tests/replays/scripts/*.script; do
        name="$(basename "$script" .script)"
        args="$(sed -n 's/^# record-args:[ ]*//p' "$script" | head -n 1)"
        # shellcheck disable=SC2086
        sed "s|@OUT@|$PWD/$dir/$name.txt|" "$script" | build/release/tapdrift sim $args - >/dev/null
      done
      ;;
    # Requests as a client sends them: a board, a new player, a chunked body, several pipelined
    # on one connection, a doubled length.
    http_request) cp fuzz/seeds/http/* "$dir"/ ;;
  esac
  echo "$dir"
}

failed=0
for t in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$t findings=build/fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  options=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$findings/")
  [ "$t" = scene_loader ] && options+=(-dict=fuzz/scene.dict -max_len=131072)
  log=build/fuzz/$t.log
  if build/fuzz/fuzz/fuzz_"$t" "${options[@]}" "$corpus" "$(seeds "$t")" >"$log" 2>&1; then
    echo "fuzz $t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs in ${seconds}s, nothing found"
  else
    echo "fuzz $t: FAILED (input in $findings/); the end of $log:" >&2
    tail -n 40 "$log" >&2
    failed=1
  fi
done
exit $failed
