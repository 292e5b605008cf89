#!/usr/bin/env bash
# Installs the Debian 12 packages Tapdrift builds, runs and tests with, when any are missing
# (`--web`: the browser build's too).
# As root it runs apt-get itself; otherwise it prints the exact command to run and fails.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libglm-dev nlohmann-json3-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libglfw3-dev libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri libopenal-dev fonts-dejavu-core
  xvfb xauth xdotool libbullet-dev
  # The interrupted window test minimises its window through a window manager of its own display.
  openbox
  # The window tests measure their screenshots with ImageMagick's identify and convert.
  imagemagick
  # The fuzz targets (fuzz/, scripts/fuzz.sh): clang with libFuzzer and its sanitizer runtimes.
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
  # The leaderboard server (tapdrift serve) and its PostgreSQL tests: Boost's headers for its HTTP
  # (Beast on Asio), cpp-httplib for the game's client. libpq-dev gives the header
  # only; the server opens libpq5's library when it connects to PostgreSQL (libpq-dev brings it,
  # named here because nothing links it).
  libboost-dev libcpp-httplib-dev libsqlite3-dev libpq-dev libpq5 libssl-dev postgresql
  # deploy/backup.sh and restore.sh (sqlite3's online backup, pg_dump), and their test's client.
  sqlite3 curl
  # deploy/tapdrift-serve.service is checked with systemd-analyze.
  systemd
  # The verifier's worker processes filter their system calls.
  libseccomp-dev
  # The command line of every command, its help and its manual page.
  libcli11-dev
  # The Debian package (scripts/package.sh) and its checks.
  lintian appstream desktop-file-utils
)
# --web: also what the browser build and its test need (scripts/web.sh), so that one apt-get
# line covers everything the tests use.
if [ "${1:-}" = --web ]; then
  # binaryen: wasm-opt, run once more over the page's WebAssembly (cmake/web.cmake).
  packages+=(emscripten binaryen node-acorn chromium)
  # Debian's npm, unless the installed Node.js brings its own.
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "deps: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "deps: these Debian packages are missing; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
