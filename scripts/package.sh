#!/usr/bin/env bash
# Builds the Debian package of the game with CPack into DIR (default build/deb) and checks it:
# lintian finds no error, the AppStream metadata and the desktop entry validate, and the program
# extracted from the package plays a headless scenario from where it lies, with only the data the
# package brought (this build never falls back to the source tree's data/).
#
#   bash scripts/package.sh [DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/deb}")"
build=build/package
jobs="${TAPDRIFT_JOBS:-8}"

# Debian's hardening: checked string and memory functions, and every symbol bound at start.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DTAPDRIFT_INSTALL_BINDIR=games \
  -DTAPDRIFT_SOURCE_DATA=OFF -DTAPDRIFT_TESTS=OFF -DTAPDRIFT_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2" -DCMAKE_C_FLAGS="-D_FORTIFY_SOURCE=2" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now" >/dev/null
cmake --build "$build" -j "$jobs"
mkdir -p "$out"
rm -f "$out"/tapdrift_*.deb
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
deb="$(ls "$out"/tapdrift_*.deb)"
echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"

tmp="$(mktemp -d /tmp/tapdrift-package-XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp/root"

# lintian: errors fail; warnings and notes are printed.
lintian_out="$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)"
[ -z "$lintian_out" ] || echo "$lintian_out"
if grep -q '^E: ' <<<"$lintian_out"; then
  echo "package.sh: lintian found errors" >&2
  exit 1
fi
appstreamcli validate --no-net "$tmp/root/usr/share/metainfo/org.tapdrift.Tapdrift.metainfo.xml"
desktop-file-validate "$tmp/root/usr/share/applications/org.tapdrift.Tapdrift.desktop"

# The extracted program plays: the autopilot takes a fresh player through two levels.
exe="$tmp/root/usr/games/tapdrift"
"$exe" --version
played="$(printf '%s\n' launch 'autoplay on' 'until pref:cur_lvl_txt >= 3 within 20000' \
  'expect autopilot:losses == 0' 'print pref:cur_lvl_txt' | "$exe" sim --seed 1 -)" ||
  { echo "package.sh: the packaged game failed: $played" >&2; exit 1; }
grep -qx 'pref:cur_lvl_txt=3' <<<"$played" || { echo "package.sh: the packaged game played: $played" >&2; exit 1; }
echo "package.sh: the packaged program played two levels from $exe"
