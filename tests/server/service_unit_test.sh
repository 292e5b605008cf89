#!/usr/bin/env bash
# deploy/tapdrift-serve.service is a unit systemd takes, pointed at this build's program, and its
# sandbox keeps systemd's exposure score at 2.0 or below ("OK": own user, read-only system, only
# the data folder writable, no capabilities, a system call filter).
#
#   bash tests/server/service_unit_test.sh path/to/tapdrift
set -euo pipefail
exe="$(realpath "$1")"
unit="$(cd "$(dirname "$0")/../.." && pwd)/deploy/tapdrift-serve.service"
work="$(mktemp -d /tmp/tapdrift-unit-XXXXXX)"
trap 'rm -rf "$work"' EXIT
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is missing: run scripts/deps.sh"; exit 1; }
# The unit names the installed program and its man page; here, the build's program stands in.
sed -e "s|^ExecStart=/usr/games/tapdrift |ExecStart=$exe |" -e '/^Documentation=/d' "$unit" >"$work/tapdrift-serve.service"
grep -q "^ExecStart=$exe serve " "$work/tapdrift-serve.service" || { echo "the unit does not start tapdrift serve"; exit 1; }
systemd-analyze verify "$work/tapdrift-serve.service"
systemd-analyze security --offline=true --threshold=20 "$work/tapdrift-serve.service" >"$work/security" ||
  { grep -E '✗|Overall' "$work/security"; echo "the unit's exposure is above 2.0"; exit 1; }
grep 'Overall' "$work/security"
