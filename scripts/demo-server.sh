#!/usr/bin/env bash
# The demo on a database server: builds the program and tarnbeck-db, starts a throwaway
# PostgreSQL server (scripts/pg-server.sh), creates the site's tables there and copies the
# demo database into them with tarnbeck-db, points a demo registry's value "Database" at the
# server and opens the window on it. When the window closes, the server is removed and the
# value "Database" is given back as it was, so that the demo's registry never points at a
# server that is gone. Without a display the window is shown on a virtual screen and a
# screenshot is saved instead.
# ./run stays on the encrypted demo file; this demo keeps its own folder, build/demo-server/.
#
# For the tests: TARNBECK_DEMO_PROGRAMS names a folder with tarnbeck and tarnbeck-db built
# already (nothing is installed or built then); TARNBECK_DEMO_DIR replaces the demo folder.
set -euo pipefail
cd "$(dirname "$0")/.."

programs=${TARNBECK_DEMO_PROGRAMS:-}
if [ -z "$programs" ]; then
    scripts/setup.sh
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNBECK_TESTS=OFF >/dev/null
    cmake --build build --target tarnbeck tarnbeck-db
    programs=$PWD/build
fi
demo=${TARNBECK_DEMO_DIR:-$PWD/build/demo-server}
scripts/make-demo.sh "$demo" >/dev/null
hive=$demo/registry.reg

# Sets the account key's value "Database" to the line LINE ("Database"="..."), in place of
# the one there, or after "Common" when there is none; an empty LINE removes the value. The
# hive is replaced as a whole, keeping its mode.
set_database_line() {
    local new
    new=$(mktemp "$hive.XXXXXX")
    LINE=$1 awk '
        /^"Database"=/ { if (ENVIRON["LINE"] != "") print ENVIRON["LINE"]; done = 1; next }
        { print }
        END { if (!done && ENVIRON["LINE"] != "") exit 3 }
    ' "$hive" >"$new" || {
        # No "Database" line yet: put it right after "Common".
        LINE=$1 awk '{ print } /^"Common"=/ { print ENVIRON["LINE"] }' "$hive" >"$new"
    }
    chmod --reference="$hive" "$new"
    mv "$new" "$hive"
}

previous=$(grep -m 1 '^"Database"=' "$hive" || true)
finish() {
    set_database_line "$previous" || true
    scripts/pg-server.sh remove "$demo/server" >/dev/null 2>&1 || true
}
trap finish EXIT

url=$(scripts/pg-server.sh start "$demo/server")
"$programs/tarnbeck-db" init "$url"
"$programs/tarnbeck-db" copy "$demo/Common/sQWDK.mdb" "$url"
# The connection string has no quotes or backslashes, which the hive would escape.
set_database_line "\"Database\"=\"$url\""

export TARNBECK_REGISTRY=$hive
if [ -n "${DISPLAY:-}" ]; then
    "$programs/tarnbeck"
else
    scripts/screenshot.sh "$programs/tarnbeck" "$demo/screenshot.png"
    echo "No display: the window was shown on a virtual screen; screenshot saved to" \
        "$demo/screenshot.png"
fi
