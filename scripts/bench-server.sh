#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL server for the server benchmarks and the
# load test: starts it (scripts/pg-server.sh, 300 connections allowed), puts its connection
# string into TARNBECK_BENCH_SERVER, runs the command and removes the server afterwards.
# Extra server settings can be given in TARNBECK_BENCH_SETTINGS ("name=value ...").
#
#   scripts/bench-server.sh build-bench/bench/tarnbeck_bench_server_refresh
set -euo pipefail
if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARG ...]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d /tmp/tarnbeck-bench.XXXXXX)
trap '"$here/pg-server.sh" remove "$dir" >/dev/null 2>&1 || true; rm -rf "$dir"' EXIT
# shellcheck disable=SC2086
TARNBECK_BENCH_SERVER=$("$here/pg-server.sh" start "$dir" max_connections=300 \
    ${TARNBECK_BENCH_SETTINGS:-})
export TARNBECK_BENCH_SERVER
"$@"
