#!/usr/bin/env bash
# `tapdrift verify` as a program: a replay from a file and from standard input give the same
# report, and the exit status says match (0), mismatch (1), or damaged, foreign, over the frame
# limit and a bad command line (2).
#
#   bash tests/replays/verify_cli_test.sh path/to/tapdrift
set -uo pipefail
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d /tmp/tapdrift-verify-cli-XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
fail=0
expect() {  # STATUS EXIT_CODE ARGS...
  local want_status="$1" want_code="$2"
  shift 2
  local out code
  out="$("$exe" verify "$@" <"${STDIN:-/dev/null}")"
  code=$?
  if [ "$code" != "$want_code" ] || ! grep -qx "status=$want_status" <<<"$out"; then
    echo "verify $*: exit $code, wanted $want_code with status=$want_status:"
    echo "$out"
    fail=1
  fi
}
golden="$here/loss.tdr"
expect match 0 "$golden"
STDIN="$golden" expect match 0 -
[ "$("$exe" verify "$golden")" = "$("$exe" verify - <"$golden")" ] || { echo "file and stdin differ"; fail=1; }
expect limit 2 --max-frames 10 "$golden"
head -c 40 "$golden" >"$tmp/cut.tdr"
expect damaged 2 "$tmp/cut.tdr"
printf 'not a replay' >"$tmp/text.tdr"
expect damaged 2 "$tmp/text.tdr"
printf 'tapdrift-replay format=1 sim=0\nseed 1\n' >"$tmp/old.txt"
expect foreign 2 "$tmp/old.txt"
old="$("$exe" verify "$tmp/old.txt")"
grep -q '^message=.*simulation version 0' <<<"$old" || { echo "no message naming the version"; fail=1; }
"$exe" verify >/dev/null 2>&1
[ $? = 2 ] || { echo "verify with no file must exit 2"; fail=1; }
"$exe" verify --max-frames x "$golden" >/dev/null 2>&1
[ $? = 2 ] || { echo "a bad --max-frames must exit 2"; fail=1; }
exit $fail
