#!/usr/bin/env bash
# A backup taken while the server runs brings the boards back as they were: players, their keys and
# stored runs; a run submitted after the backup is gone once it is restored. On SQLite and on a
# throwaway PostgreSQL cluster (as `nobody` when run as root, as PostgreSQL requires).
#
#   bash tests/server/backup_test.sh path/to/tapdrift
set -euo pipefail
exe="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
top="$here/../.."
work="$(mktemp -d /tmp/tapdrift-backup-XXXXXX)"
server_pid=""
pg_data=""
pg_bin=/usr/lib/postgresql/15/bin
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  [ -z "$pg_data" ] || as_pg "$pg_bin/pg_ctl" -D "$pg_data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts `tapdrift serve` with the given options and sets $base to its address.
start_server() {
  local log="$work/serve.$RANDOM.log"
  # Made here, before the server's own redirection opens it: the first look may come first.
  : >"$log"
  "$exe" serve --listen 127.0.0.1:0 "$@" >"$log" 2>&1 &
  server_pid=$!
  for _ in $(seq 300); do
    base="$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$log" | head -n 1)"
    [ -n "$base" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the server did not start:"; cat "$log"; exit 1
}
stop_server() { kill "$server_pid"; wait "$server_pid" || true; server_pid=""; }

# Prints the answer's status on its first line, then its body.
call() { curl -s -o "$work/body" -w '%{http_code}\n' "$@"; cat "$work/body"; echo; }

submit() {  # submit KEY FILE: prints the stored run's id
  local answer
  answer="$(call -X POST -H "Authorization: Bearer $1" --data-binary "@$2" "$base/api/v1/runs")"
  grep -q '^20[01]$' <<<"$(head -n 1 <<<"$answer")" || { echo "submitting $2 answered: $answer"; exit 1; }
  sed -n 's/.*"id":\([0-9]*\).*/\1/p' <<<"$answer" | head -n 1
}

# What a player and a visitor see: the player's standing, the boards and a stored run's bytes.
snapshot() {  # snapshot KEY RUN
  call -H "Authorization: Bearer $1" "$base/api/v1/players/me"
  call "$base/api/v1/top"
  call "$base/api/v1/levels/1/top"
  curl -s "$base/api/v1/runs/$2" | sha256sum
}

check_backend() {  # check_backend NAME DB SERVE_OPTIONS...
  local name="$1" db="$2"
  shift 2
  start_server "$@"
  local key
  key="$(call -X POST -d '{"name":"Ann"}' "$base/api/v1/players" | sed -n 's/.*"key":"\([0-9a-f]*\)".*/\1/p')"
  [ -n "$key" ] || { echo "$name: no player was made"; exit 1; }
  local kept later before after
  kept="$(submit "$key" "$top/tests/replays/level1.tdr")"
  before="$(snapshot "$key" "$kept")"
  bash "$top/deploy/backup.sh" "$db" "$work/$name.backup" >/dev/null
  later="$(submit "$key" "$top/tests/replays/loss.tdr")"
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$base/api/v1/runs/$later")" = 200 ] || { echo "$name: the later run was not stored"; exit 1; }
  stop_server

  bash "$top/deploy/restore.sh" "$work/$name.backup" "$db" >/dev/null
  start_server "$@"
  after="$(snapshot "$key" "$kept")"
  [ "$before" = "$after" ] || { echo "$name: the restored server answers otherwise"; diff <(echo "$before") <(echo "$after"); exit 1; }
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$base/api/v1/runs/$later")" = 404 ] ||
    { echo "$name: the run submitted after the backup is still there"; exit 1; }
  stop_server
  echo "$name: restored"
}

check_backend sqlite "sqlite:$work/boards.sqlite" --db "sqlite:$work/boards.sqlite"

# A damaged backup is refused and leaves the database alone.
printf 'not a database' >"$work/damaged.backup"
if bash "$top/deploy/restore.sh" "$work/damaged.backup" "sqlite:$work/boards.sqlite" 2>/dev/null; then
  echo "a damaged backup was restored"; exit 1
fi
[ "$(sqlite3 "$work/boards.sqlite" 'PRAGMA integrity_check;')" = ok ] || { echo "the refused restore damaged the database"; exit 1; }

[ -x "$pg_bin/initdb" ] || { echo "Debian's postgresql is missing: run scripts/deps.sh"; exit 1; }
mkdir "$work/pg"
# PostgreSQL runs as nobody when this runs as root: it must reach its folder.
[ "$(id -u)" -ne 0 ] || { chmod 711 "$work"; chown nobody "$work/pg"; }
pg_data="$work/pg/data"
as_pg "$pg_bin/initdb" -D "$pg_data" -U tapdrift --auth=trust -E UTF8 --no-sync >/dev/null
# PostgreSQL takes no port 0: try free-looking ports until one starts.
started=""
for _ in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  if as_pg "$pg_bin/pg_ctl" -D "$pg_data" -l "$work/pg/log" -w start \
    -o "-p $port -k $work/pg -c listen_addresses=127.0.0.1 -c fsync=off" >/dev/null 2>&1; then
    started=1
    break
  fi
done
[ -n "$started" ] || { echo "PostgreSQL did not start:"; cat "$work/pg/log"; exit 1; }
url="postgresql://tapdrift@127.0.0.1:$port/postgres"
check_backend postgresql "$url" --db "$url"
