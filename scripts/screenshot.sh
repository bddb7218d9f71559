#!/usr/bin/env bash
# Shows a program on a virtual screen (Xvfb), saves a screenshot of its window, and closes
# both again: scripts/screenshot.sh PROGRAM OUT.png [SECONDS]
set -euo pipefail
program=$1 out=$2 wait=${3:-2}

app="" xvfb=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    return 0
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it is ready.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r -t 10 number <"$fifo" || { echo "Xvfb did not start" >&2; rm -f "$fifo"; exit 1; }
rm -f "$fifo"
display=":$number"

DISPLAY=$display "$program" &
app=$!
sleep "$wait"
kill -0 "$app" 2>/dev/null || { echo "$program ended before the screenshot" >&2; exit 1; }
# The program's own window when it can be found by its title, else the whole screen.
window=$(DISPLAY=$display xdotool search --name "${TITLE:-Kavenda Utility}" 2>/dev/null | head -n 1 || true)
DISPLAY=$display import -window "${window:-root}" "$out"
