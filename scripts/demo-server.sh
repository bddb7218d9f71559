#!/usr/bin/env bash
# The demo on a database server: builds the program and tarnbeck-db, starts a throwaway
# PostgreSQL server (scripts/pg-server.sh), creates the site's tables there and copies the
# demo database into them with tarnbeck-db, points a demo registry's value "Database" at the
# server and opens the window on it. The server is removed when the window closes. Without
# a display the window is shown on a virtual screen and a screenshot is saved instead.
# ./run stays on the encrypted demo file; this demo keeps its own folder, build/demo-server/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNBECK_TESTS=OFF >/dev/null
cmake --build build --target tarnbeck tarnbeck-db
demo=$PWD/build/demo-server
scripts/make-demo.sh "$demo" >/dev/null

trap 'scripts/pg-server.sh remove "$demo/server" >/dev/null 2>&1 || true' EXIT
url=$(scripts/pg-server.sh start "$demo/server")
build/tarnbeck-db init "$url"
build/tarnbeck-db copy "$demo/Common/sQWDK.mdb" "$url"

# The account key's value "Database": the connection string (no quotes or backslashes in
# it), in place of any earlier one.
hive=$demo/registry.reg
sed -i '/^"Database"=/d' "$hive"
sed -i "s|^\(\"Common\"=.*\)$|\1\n\"Database\"=\"$url\"|" "$hive"

export TARNBECK_REGISTRY=$hive
if [ -n "${DISPLAY:-}" ]; then
    build/tarnbeck
else
    scripts/screenshot.sh build/tarnbeck "$demo/screenshot.png"
    echo "No display: the window was shown on a virtual screen; screenshot saved to" \
        "$demo/screenshot.png"
fi
