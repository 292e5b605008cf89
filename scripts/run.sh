#!/usr/bin/env bash
# Sets up, builds and runs the game in a window. Extra arguments go to `tapdrift play`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tapdrift
exec build/release/tapdrift play "$@"
