#!/usr/bin/env bash
# The docs are true of the program: README.md and docs/*.md are read for what they say about
# `tapdrift`, and the built program must agree.
#
# - Every command line they show, in a code block or in `backticks`, names only options its
#   command has (as `tapdrift COMMAND --help` lists them).
# - Every option of every command is described where the command is.
# - Each example command in a code block that needs no window and no network (sim, verify, bench,
#   help, --version) runs from the source tree and succeeds.
# - A replay written out in its text form verifies as a match.
#
#   bash tests/docs/examples_test.sh path/to/tapdrift
set -uo pipefail
exe="$(realpath "$1")"
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
docs=(README.md docs/*.md)
tmp="$(mktemp -d /tmp/tapdrift-docs-XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
fail=0
commands=(play sim bench verify serve admin)

# The options of each command, from its help.
for c in "${commands[@]}"; do
  "$exe" "$c" --help | grep -oE '^  (-h,)?--[a-z0-9-]+' | sed 's/^  //; s/^-h,//' | sort -u >"$tmp/$c.options"
  [ -s "$tmp/$c.options" ] || { echo "no options in tapdrift $c --help"; fail=1; }
done

# "FILE:LINE<TAB>TEXT" for each command line the docs show: inline spans, and code block lines.
{
  for f in "${docs[@]}"; do
    grep -noE '`tapdrift [a-z]+[^`]*`' "$f" | sed -E "s|^([0-9]+):\`(.*)\`$|$f:\1\t\2|"
    awk -v f="$f" '/^```/ { inside = !inside; next }
      inside && $0 ~ /(^|[ |$(])(build\/release\/)?tapdrift [a-z-]+/ { print f ":" FNR "\t" $0 }' "$f"
  done
} >"$tmp/lines"

# Options a command line names must be the command's.
while IFS=$'\t' read -r where text; do
  command="$(grep -oE 'tapdrift (play|sim|bench|verify|serve|admin)\b' <<<"$text" | head -n 1 | cut -d' ' -f2)"
  [ -n "$command" ] || continue
  after="${text#*tapdrift "$command"}"
  for option in $(grep -oE '(^|[ [])--[a-z0-9-]+' <<<"$after" | tr -d ' ['); do
    grep -qx -- "$option" "$tmp/$command.options" ||
      { echo "$where: tapdrift $command has no option $option"; fail=1; }
  done
done <"$tmp/lines"

# Every option of a command is described where the command is: its item in README.md's list of
# commands, or the doc of its own.
declare -A own_doc=([sim]=docs/sim.md [verify]=docs/replay.md [serve]=docs/server.md [admin]=docs/server.md)
for c in "${commands[@]}"; do
  {
    awk -v c="$c" '/^- `tapdrift / { inside = index($0, "- `tapdrift " c) == 1; if (inside) { print; next } }
      inside && /^  / { print; next } { inside = 0 }' README.md
    [ -n "${own_doc[$c]:-}" ] && cat "${own_doc[$c]}"
  } >"$tmp/$c.text"
  while read -r option; do
    [ "$option" = --help ] && continue
    grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|\$)" "$tmp/$c.text" ||
      { echo "tapdrift $c $option is described neither in README.md's item for $c nor in its doc"; fail=1; }
  done <"$tmp/$c.options"
done

# The examples that need no window and no network run, and succeed. A code block that starts a
# server or talks to one is left out whole.
tapdrift() { "$exe" "$@"; }
export -f tapdrift
export exe
ran=0
for f in "${docs[@]}"; do
  awk -v f="$f" '/^```/ { if (inside) { if (!net) printf "%s", block; block = ""; net = 0 } inside = !inside; next }
    inside { if ($0 ~ /tapdrift (serve|play|admin)|curl |scripts\/|bench\//) net = 1
             if ($0 ~ /(^|[ |])(build\/release\/)?tapdrift (sim|verify|bench|help|--help|--version)/ && $0 !~ /\[/)
               block = block f ":" FNR "\t" $0 "\n" }' "$f"
done >"$tmp/examples"
while IFS=$'\t' read -r where text; do
  text="$(sed -E 's/^\$ //; s|build/release/tapdrift|tapdrift|g; s/[ ]+#.*$//' <<<"$text")"
  if ! out="$(cd "$root" && bash -c "set -o pipefail; $text" 2>&1 </dev/null)"; then
    echo "$where: \"$text\" failed:"
    echo "$out" | head -n 20
    fail=1
  fi
  ran=$((ran + 1))
done <"$tmp/examples"
[ "$ran" -gt 0 ] || { echo "no example command ran"; fail=1; }

# A replay written out in its text form computes as it claims.
for f in "${docs[@]}"; do
  awk '/^```/ { if (inside && keep) exit; inside = !inside; keep = 0; next }
    inside && /^tapdrift-replay / { keep = 1 } inside && keep { print }' "$f" >"$tmp/replay.txt"
  [ -s "$tmp/replay.txt" ] || continue
  "$exe" verify "$tmp/replay.txt" >"$tmp/verdict" 2>&1 ||
    { echo "$f: its replay does not verify:"; cat "$tmp/verdict"; fail=1; }
done

exit $fail
