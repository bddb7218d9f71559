#!/usr/bin/env bash
# Load test of the server engine, on loopback only: simulated log-on clients (pgbench), each
# logging its user on and off in a loop, against a throwaway PostgreSQL server, while the
# program's window presses F5 again and again (tarnbeck_bench_server_load). Bounded in time
# and count.
#
#   scripts/load-test.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR is a benchmark build (default build-bench, see bench/README.md); SECONDS the
# length of the main run (default 20). First a sweep over 1 to 200 clients for 5 seconds
# each shows where the log-on rate stops growing; then 200 clients run for SECONDS with F5
# beside them. Every F5 must be one consistent snapshot: in the main run each client's
# log-on and log-off also move a counter row ("~count-N", one per group of four clients,
# logged on, its Mac holding the group's logged-on count) in the same transaction, so a list read from one moment holds
# exactly base + counters + the counters' sum rows. Extra server settings may be given in
# LOAD_SETTINGS ("name=value ...", e.g. "fsync=on synchronous_commit=on").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-bench}
seconds=${2:-20}
sweep_seconds=5
base_users=5000
clients=200
counters=50

load=$build/bench/tarnbeck_bench_server_load
if [ ! -x "$load" ]; then
    echo "$0: $load is missing: build the benchmarks first (bench/README.md)" >&2
    exit 1
fi
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
pgbench=$bindir/pgbench
psql=$bindir/psql

work=$(mktemp -d /tmp/tarnbeck-load.XXXXXX)
trap '"$here/pg-server.sh" remove "$work/server" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
# shellcheck disable=SC2086
server=$("$here/pg-server.sh" start "$work/server" max_connections=300 ${LOAD_SETTINGS:-})
conn="$server options='-c search_path=bench_load'"

# The site's tables, the logged-on users of the site, one user per simulated client
# (logged off), and the counter rows.
{
    echo "SET client_min_messages = warning; CREATE SCHEMA bench_load; SET search_path = bench_load;"
    cat "$here/../db/postgres/schema.sql"
    echo "INSERT INTO Gate(Path) VALUES ('/srv/kavenda/data');"
    echo "INSERT INTO Rpt SELECT 1, '20260101' || to_char(make_time(i % 24, i % 60, 0), 'HH24:MI:SS'),"
    echo "    'user' || i, 'PC-' || (i % 250) FROM generate_series(1, $base_users) i;"
    echo "INSERT INTO Rpt SELECT 0, '20260101', 'load-' || i, 'PC-L' || i"
    echo "    FROM generate_series(0, $((clients - 1))) i;"
    echo "INSERT INTO Rpt SELECT 1, '0000000000:00:00', '~count-' || i, '0'"
    echo "    FROM generate_series(0, $((counters - 1))) i;"
    echo "ANALYZE;"
} | "$psql" -q -X -v ON_ERROR_STOP=1 "$server" >/dev/null

# One round of a client: its user logs on, then off, as the site's programs do.
cat >"$work/logon.sql" <<SQL
BEGIN;
UPDATE Rpt SET Status = 1, Logon = to_char(clock_timestamp(), 'YYYYMMDDHH24:MI:SS')
    WHERE Name = 'load-' || :client_id;
COMMIT;
BEGIN;
UPDATE Rpt SET Status = 0 WHERE Name = 'load-' || :client_id;
COMMIT;
SQL
# The same, each step also moving the client's group counter in the same transaction, so
# that every F5 can be checked.
cat >"$work/counted.sql" <<SQL
\set group :client_id % $counters
BEGIN;
UPDATE Rpt SET Status = 1, Logon = to_char(clock_timestamp(), 'YYYYMMDDHH24:MI:SS')
    WHERE Name = 'load-' || :client_id;
UPDATE Rpt SET Mac = (Mac::int + 1)::text WHERE Name = '~count-' || :group;
COMMIT;
BEGIN;
UPDATE Rpt SET Status = 0 WHERE Name = 'load-' || :client_id;
UPDATE Rpt SET Mac = (Mac::int - 1)::text WHERE Name = '~count-' || :group;
COMMIT;
SQL

# Log-ons per second (one round is one log-on and one log-off) of a pgbench run.
rate() {
    sed -n 's/^tps = \([0-9.]*\) (without initial connection time)/\1/p' "$1"
}

echo "Sweep: log-ons per second by simulated clients (${sweep_seconds} s each, no F5, no counters)"
printf '%8s %14s\n' clients "log-ons/s"
for c in 1 2 4 8 16 32 64 128 200; do
    timeout $((sweep_seconds + 60)) "$pgbench" -n -M simple -c "$c" -j 2 -T "$sweep_seconds" \
        -f "$work/logon.sql" "$conn" >"$work/sweep-$c.txt" 2>&1
    printf '%8s %14s\n' "$c" "$(rate "$work/sweep-$c.txt")"
done

echo
echo "Main run: $clients clients with counters for $seconds s, first alone, then with F5 again"
echo "and again beside them"
timeout $((seconds + 60)) "$pgbench" -n -M simple -c "$clients" -j 2 -T "$seconds" \
    -f "$work/counted.sql" "$conn" >"$work/alone.txt" 2>&1
echo "log-ons per second without F5: $(rate "$work/alone.txt")"
timeout $((seconds + 60)) "$pgbench" -n -M simple -c "$clients" -j 2 -T "$seconds" \
    -f "$work/counted.sql" "$conn" >"$work/main.txt" 2>&1 &
clients_pid=$!
sleep 1
f5_status=0
timeout $((seconds + 60)) "$load" "$conn" $((seconds - 2)) "$base_users" "$counters" \
    >"$work/f5.txt" 2>"$work/f5-errors.txt" || f5_status=$?
wait "$clients_pid" || true
failed=$(sed -n 's/^number of failed transactions: \([0-9]*\).*/\1/p' "$work/main.txt")
echo "log-ons per second with F5: $(rate "$work/main.txt") (failed transactions: ${failed:-?})"
echo "F5: $(cat "$work/f5.txt")"
if [ "$f5_status" -ne 0 ] || [ "${failed:-1}" != 0 ]; then
    echo "FAILED: see the messages below" >&2
    head -20 "$work/f5-errors.txt" >&2
    grep -iE "error|abort" "$work/main.txt" | head -5 >&2 || true
    exit 1
fi
