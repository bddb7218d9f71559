#!/usr/bin/env bash
# The server demo gives the demo registry's value "Database" back as it was when it ends,
# so that the registry never points at the server it removed; meanwhile the window was
# opened on that server. The window is stood in for by a program that notes the value.
#   check-demo-server.sh DEMO_SERVER_SCRIPT TARNBECK_DB
set -euo pipefail
script=$1 tool=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

programs=$scratch/programs
mkdir -p "$programs"
ln -s "$tool" "$programs/tarnbeck-db"
cat >"$programs/tarnbeck" <<'WINDOW'
#!/bin/sh
grep '^"Database"=' "$TARNBECK_REGISTRY" >"$TARNBECK_REGISTRY.seen"
WINDOW
chmod +x "$programs/tarnbeck"

# The demo's registry as the demo left it: what was there before must be there after.
for before in '' '"Database"=""' '"Database"="service=earlier"'; do
    demo=$scratch/demo
    rm -rf "$demo"
    if [ -n "$before" ]; then
        # A registry of an earlier demo, whose value is somewhere after "Common".
        "$(dirname "$script")/make-demo.sh" "$demo" >/dev/null
        printf '%s\n"Lang2"="EN"\n' "$before" >>"$demo/registry.reg"
    fi
    if [ -f "$demo/registry.reg" ]; then
        cp -p "$demo/registry.reg" "$scratch/registry.before"
    fi

    DISPLAY=:tarnbeck-test TARNBECK_DEMO_PROGRAMS=$programs TARNBECK_DEMO_DIR=$demo \
        "$script" >"$scratch/log" 2>&1 || {
        cat "$scratch/log" >&2
        fail "the demo failed with the value '$before'"
    }

    grep -q '^"Database"="host=.* dbname=tarnbeck"$' "$demo/registry.reg.seen" ||
        fail "the window was not opened on the demo's server: $(cat "$demo/registry.reg.seen")"
    if [ -n "$before" ]; then
        cmp -s "$scratch/registry.before" "$demo/registry.reg" ||
            fail "the registry was not given back as it was: $(diff "$scratch/registry.before" "$demo/registry.reg")"
    elif grep -q '^"Database"=' "$demo/registry.reg"; then
        fail "the registry still points at a removed server: $(grep '^"Database"=' "$demo/registry.reg")"
    fi
    [ "$(stat -c %a "$demo/registry.reg")" = 600 ] || fail "the registry lost its mode 0600"
    [ ! -f "$demo/server/server.env" ] || fail "the demo's server was not removed"
done
echo "the server demo gives the registry back as it was"
