#!/usr/bin/env bash
# Sets up, builds and runs every test (GoogleTest suites under ASan and UBSan, simulator
# scenarios, window and audio tests under Xvfb, and the browser build in headless Chromium).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --web
cmake --preset test >/dev/null
cmake --build --preset test -j "$(nproc)"
# The optimised build is the one players run: it must build and link too (benchmarks included).
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
# The Debian package: built with CPack, checked by lintian, appstreamcli and desktop-file-validate,
# and its program must play from where it is extracted.
bash scripts/package.sh build/deb
# The window tests need an X server; Xvfb gives them one with Mesa's software renderer.
run_ctest() {
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset test "$@"
  else
    ctest --preset test "$@"
  fi
}
# The keyboard test gives its window the X server's keyboard, which any other window opened at the
# same time could take: it runs alone, after the rest.
# Steady play allocates nothing. Counted in the release build, which recycles routine frames (the
# test build takes each from the heap, so that AddressSanitizer can watch it).
allocations="$(build/release/bench/bench_frame_allocations 2>&1)"
if ! grep -q 'steady_allocations=0 ' <<<"$allocations"; then
  echo "$allocations" >&2
  echo "test.sh: steady play allocated" >&2
  exit 1
fi
run_ctest -j "$(nproc)" -E '^WindowAndGameKeys[.]'
run_ctest -R '^WindowAndGameKeys[.]'
# The readers of outside input (scene files, saved preferences, browser storage entries, sim
# scripts, replays, the server's requests) under libFuzzer, 20 s each: a crash, leak or hang fails the tests.
bash scripts/fuzz.sh 20
# The browser build, played in headless Chromium (it installs and builds what it needs itself).
bash scripts/web.sh
