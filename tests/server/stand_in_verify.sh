#!/bin/bash
# A stand-in for `tapdrift verify-worker` in the verifier pool's own tests: it reads replays as a
# worker does (a length line, then that many bytes) and each one says what to do. Only bash's
# own commands, since a worker may start no process.
#   print CODE LINE...   prints the lines (one per word), then done=CODE
#   sleep                waits far past any deadline
#   spin                 burns CPU time
#   args                 prints its arguments
#   self                 prints its process id, what it inherited and its limits
#   die                  exits without an answer
arguments="$*"
while read -r length; do
  IFS= read -r -N "$length" body
  set -- $body
  what=$1
  shift
  case "$what" in
    print)
      code=$1
      shift
      for line in "$@"; do echo "$line"; done
      echo "done=$code"
      ;;
    sleep) exec sleep 600 ;;
    spin) while :; do :; done ;;
    args) echo "args=$arguments"; echo status=match; echo done=0 ;;
    self)
      echo "pid=$$"
      echo "secret=${TAPDRIFT_TEST_SECRET-unset}"
      echo "home=${HOME-unset}"
      echo -n "file_size="
      ulimit -f
      while read -r name value; do [ "$name" = NoNewPrivs: ] && echo "no_new_privs=$value"; done </proc/self/status
      echo status=match
      echo done=0
      ;;
    *) exit 3 ;;
  esac
done
