#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it. High scores go to
# hiscores.dat in the directory this is started from.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
cmake --preset default -S "$here" >/dev/null
cmake --build "$here/build/default" --target morvane -j "$(nproc)"
exec "$here/build/default/shell/morvane"
