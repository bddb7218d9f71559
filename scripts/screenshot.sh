#!/usr/bin/env bash
# Shows a program on a virtual screen (Xvfb), saves a screenshot of the whole screen, and
# closes it again: scripts/screenshot.sh PROGRAM OUT.png [SECONDS]
set -euo pipefail
program=$1 out=$2 wait=${3:-2}
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$app" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display "$program" &
app=$!
sleep "$wait"
# The program's own window when it can be found by its title, else the whole screen.
window=$(DISPLAY=$display xdotool search --name "${TITLE:-Kavenda Utility}" 2>/dev/null | head -n 1 || true)
DISPLAY=$display import -window "${window:-root}" "$out"
