#!/bin/sh
# The demo database has the index on Rpt(Status, Logon), and the users query reads the
# logged-on users through it in Logon order, without sorting the whole history:
#   check-demo-db.sh MAKE_DEMO_DB_SCRIPT
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$1" "$scratch" >/dev/null
plan=$(sqlcipher "$scratch/sQWDK.mdb" <<'SQL'
PRAGMA key = 'qhtwKLD';
EXPLAIN QUERY PLAN SELECT * FROM Rpt WHERE [Rpt].Status=1 ORDER BY [Rpt].Logon;
SQL
)
case $plan in
*"USING INDEX RptStatusLogon (Status=?)"*) ;;
*)
    echo "FAIL: the users query does not use the index: $plan" >&2
    exit 1
    ;;
esac
case $plan in
*"TEMP B-TREE"*)
    echo "FAIL: the users query still sorts: $plan" >&2
    exit 1
    ;;
esac
echo "the users query reads the demo database through RptStatusLogon"
