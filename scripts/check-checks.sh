#!/usr/bin/env bash
# The layer and format checks pass on this tree and fail on a copy of it with
# one include that runs up the layer order, one that names a machine from
# above the entry points, one in the game's folders of the system, of another
# library or of no folder of ours, or one misformatted line.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
tar -C "$here" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -

expect_failure() {
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then
    echo "check-checks: $what was not caught" >&2
    exit 1
  fi
}
"$here/scripts/check-layers.sh" "$copy"
"$here/scripts/check-format.sh" "$copy"

plant_include() {
  local what=$1 folder=$2 header=$3
  printf '#include %s\n' "$header" >"$copy/$folder/planted.cpp"
  expect_failure "$what" "$here/scripts/check-layers.sh" "$copy"
  rm "$copy/$folder/planted.cpp"
}
plant_include "an include of game/ from graph/" graph '"game/game_flow.h"'
plant_include "the SDL machine included by the framework" framework/app '"machines/sdl/sdl_system.h"'
plant_include "the simulated machine included by the game" game '"machines/sim/sim_system.h"'
plant_include "a system header included by the game" highscores '<sys/stat.h>'
plant_include "a library's header included by the game" shell '<SDL2/SDL.h>'
plant_include "a header of no folder included by the game" tones '"fluidsynth.h"'

printf 'int  misformatted ;\n' >"$copy/graph/planted.cpp"
expect_failure "a misformatted line" "$here/scripts/check-format.sh" "$copy"
echo "check-checks: both checks pass here and catch what was planted"
