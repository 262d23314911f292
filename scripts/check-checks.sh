#!/usr/bin/env bash
# The layer and format checks pass on this tree and fail on a copy of it with
# one include that runs up the layer order, or with one misformatted line.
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

printf '#include "game/game_flow.h"\n' >"$copy/graph/planted.cpp"
expect_failure "an include of game/ from graph/" "$here/scripts/check-layers.sh" "$copy"
rm "$copy/graph/planted.cpp"

printf 'int  misformatted ;\n' >"$copy/graph/planted.cpp"
expect_failure "a misformatted line" "$here/scripts/check-format.sh" "$copy"
echo "check-checks: both checks pass here and catch what was planted"
