#!/usr/bin/env bash
# Backs up the leaderboard's database while `tapdrift serve` keeps running.
#
#   bash deploy/backup.sh DB FILE
#
# DB is what `tapdrift serve --db` takes: `sqlite:PATH` (or a plain path to the SQLite file) or a
# `postgresql://` URL. SQLite is copied with its online backup, which a running server's writes
# cannot tear, and the copy must pass SQLite's integrity check; PostgreSQL is dumped with
# pg_dump's custom format, one consistent snapshot. FILE appears only once it is whole.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: bash deploy/backup.sh DB FILE" >&2; exit 2; }
db="$1" out="$2"
tmp="$out.partial.$$"
trap 'rm -f "$tmp"' EXIT

case "$db" in
  postgresql://* | postgres://*)
    command -v pg_dump >/dev/null || { echo "backup: pg_dump is missing (Debian's postgresql-client)" >&2; exit 1; }
    # The rate limits' buckets are not data: their table comes back empty.
    pg_dump --format=custom --no-owner --no-privileges --no-unlogged-table-data --dbname="$db" --file="$tmp"
    # The dump must read back: its table of contents lists the schema and every table's data.
    pg_restore --list "$tmp" >/dev/null
    ;;
  *)
    path="${db#sqlite:}"
    command -v sqlite3 >/dev/null || { echo "backup: sqlite3 is missing (Debian's sqlite3)" >&2; exit 1; }
    [ -f "$path" ] || { echo "backup: no SQLite database at $path" >&2; exit 1; }
    # The file name goes into an SQLite shell command between single quotes: one that holds a quote
    # or a line end could end the name early.
    case "$tmp" in *"'"* | *$'\n'*) echo "backup: FILE may hold no quote or line end" >&2; exit 2 ;; esac
    sqlite3 -bail "$path" ".timeout 10000" ".backup '$tmp'"
    [ "$(sqlite3 -bail "$tmp" 'PRAGMA integrity_check;')" = ok ] || { echo "backup: the copy fails SQLite's integrity check" >&2; exit 1; }
    ;;
esac
mv -f "$tmp" "$out"
trap - EXIT
echo "backup: $out ($(stat -c %s "$out") bytes)"
