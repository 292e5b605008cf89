#!/usr/bin/env bash
# The browser build of Tapdrift: installs what it needs, builds the "web" preset (Emscripten:
# build/web/tapdrift.js, .wasm, .data, the page as it is served in build/web/site, and the
# simulator for Node.js, tapdrift-sim.js) and runs the browser tests: Playwright driving Debian's
# Chromium headless (screenshots in build/web/screenshots), and every scenario run natively and as
# WebAssembly, which must print the same.
#
#   bash scripts/web.sh              install, build, test
#   bash scripts/web.sh build        install and build only
#   bash scripts/web.sh serve [PORT] install, build, then serve the game for a person at
#                                    http://127.0.0.1:PORT/ (default 8080) until Ctrl+C
#
# Debian packages (scripts/deps.sh --web): as root it runs apt-get itself; otherwise it prints
# the exact command to run and fails. Closure and playwright-core come from the npm registry into
# web/node_modules (package-lock.json).
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-test}"
case "$mode" in
  test | build | serve) ;;
  *)
    echo "usage: bash scripts/web.sh [test | build | serve [PORT]]" >&2
    exit 2
    ;;
esac

# The Debian packages (Emscripten, Chromium, ...), as the test command installs them.
bash scripts/deps.sh --web

# From the npm registry into web/node_modules (package-lock.json): Closure, which the build runs,
# and playwright-core for the tests.
if [ ! -f web/node_modules/google-closure-compiler/package.json ] ||
  [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi

cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)"

case "$mode" in
  build)
    echo "web: built build/web/site (the page, its hashed program files, manifest and service worker)"
    ;;
  serve)
    exec node web/static_server.mjs build/web/site "${2:-8080}" 127.0.0.1
    ;;
  test)
    # The native simulator, to compare the WebAssembly one against (the test command has built
    # it already; then this does nothing).
    cmake --preset release >/dev/null
    cmake --build --preset release --target tapdrift
    exec node --test web/browser_test.mjs web/app_test.mjs web/same_numbers_test.mjs web/replay_test.mjs \
      web/interruption_test.mjs web/pack_data_test.mjs web/share_test.mjs \
      web/leaderboard_test.mjs web/screens_test.mjs
    ;;
esac
