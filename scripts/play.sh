#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it. High scores go to
# hiscores.dat in the directory this is started from.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/jobs.sh"
source "$here/scripts/configure.sh"
"$here/scripts/install-deps.sh" runtime build
configure_preset release
(cd "$here" && cmake --build --preset release -j "$jobs")
exec "$here/build/release/shell/morvane"
