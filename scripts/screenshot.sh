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
DISPLAY=$display import -window root "$out"
