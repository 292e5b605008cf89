#!/usr/bin/env bash
# Puts a backup made by deploy/backup.sh back in place. Stop every `tapdrift serve` of this
# database first: restoring replaces the boards, the players and their keys with the backup's.
#
#   bash deploy/restore.sh FILE DB
#
# DB as for backup.sh. SQLite: the backup must pass SQLite's integrity check; it replaces the
# database file in one rename, and the old file's write-ahead log goes with it (replayed onto the
# restored file it would damage it). PostgreSQL: pg_restore in one transaction, replacing the
# tables the dump holds; a failure leaves the database as it was.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: bash deploy/restore.sh FILE DB" >&2; exit 2; }
in="$1" db="$2"
[ -f "$in" ] || { echo "restore: no backup at $in" >&2; exit 1; }

case "$db" in
  postgresql://* | postgres://*)
    command -v pg_restore >/dev/null || { echo "restore: pg_restore is missing (Debian's postgresql-client)" >&2; exit 1; }
    pg_restore --clean --if-exists --no-owner --no-privileges --single-transaction --exit-on-error \
      --dbname="$db" "$in"
    ;;
  *)
    path="${db#sqlite:}"
    command -v sqlite3 >/dev/null || { echo "restore: sqlite3 is missing (Debian's sqlite3)" >&2; exit 1; }
    [ "$(sqlite3 -bail "$in" 'PRAGMA integrity_check;' 2>&1)" = ok ] ||
      { echo "restore: $in is not a whole SQLite database" >&2; exit 1; }
    mkdir -p "$(dirname "$path")"
    tmp="$path.restoring.$$"
    trap 'rm -f "$tmp"' EXIT
    cp -f "$in" "$tmp"
    rm -f "$path-wal" "$path-shm"
    mv -f "$tmp" "$path"
    trap - EXIT
    ;;
esac
echo "restore: $db from $in"
