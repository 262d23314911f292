#!/usr/bin/env bash
# Runs a command on a private Xvfb of its own, with DISPLAY set to it: the
# server picks a free display number itself (-displayfd), so any number of
# these, and the tests' own servers, run side by side. The screen is 640x480
# unless XVFB_SCREEN (WIDTHxHEIGHTxDEPTH) says otherwise.
#   scripts/on-xvfb.sh command [arguments...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 command [arguments...]" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "no Xvfb on PATH: it is in the package xvfb" >&2; exit 1; }
log=$(mktemp /tmp/morvane-xvfb-XXXXXX)
number=$(mktemp /tmp/morvane-xvfb-display-XXXXXX)
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-640x480x24}" -nolisten tcp 3>"$number" 2>"$log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$log" "$number"' EXIT
for _ in $(seq 100); do
  [ -s "$number" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if ! [ -s "$number" ]; then
  # Its own words: the fatal error, else its last line.
  why=$(sed -n '/Fatal server error/{n;s/(EE)//g;s/^ *//;s/ *$//;p;q}' "$log")
  [ -n "$why" ] || why=$(grep -v '^\s*$' "$log" | tail -1)
  echo "Xvfb did not start: ${why:-it gave no display number within 10 s}" >&2
  exit 1
fi
DISPLAY=":$(head -1 "$number")" "$@"
