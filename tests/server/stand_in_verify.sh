#!/bin/sh
# A stand-in for `tapdrift verify` in the verifier pool's own tests: its input says what to do.
#   print CODE LINE...   prints the lines (one per word) and exits with CODE
#   sleep                waits far past any deadline
#   spin                 burns CPU time
#   args                 prints its arguments
read -r what rest
case "$what" in
  print)
    set -- $rest
    code=$1
    shift
    for line in "$@"; do echo "$line"; done
    exit "$code"
    ;;
  sleep) exec sleep 600 ;;
  spin) while :; do :; done ;;
  args) echo "args=$*"; echo status=match; exit 0 ;;
esac
exit 3
