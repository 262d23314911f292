#!/usr/bin/env bash
# Installs what is missing, checks that includes run down the layer order,
# builds the optimised and the sanitizer builds (and the benchmarks, so that
# they keep compiling) and runs the whole test suite:
# every test in the optimised build, the unit tests again under the address
# and undefined-behaviour sanitizers, and the game's own end-to-end runs in the
# sanitizer build (any leak of ours fails them); then the package, then the
# fuzz targets: their corpora replayed and each fuzzed for 30 seconds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/jobs.sh"
source "$here/scripts/configure.sh"
"$here/scripts/install-deps.sh" runtime build test
cd "$here"
echo "== layers"
scripts/check-layers.sh
for preset in default sanitize; do
  echo "== $preset build"
  configure_preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
done
echo "== benchmarks build"
cmake --build --preset default -j "$jobs" --target benchmarks
echo "== tests"
ctest --preset default -j "$jobs"
echo "== tests under the sanitizers"
ctest --preset sanitize -j "$jobs" -L unit
echo "== the game itself under the sanitizers, on a private X server"
ctest --preset sanitize -j "$jobs" -L e2e -R 'GameOnX|GamePlay'
echo "== the Debian package and the installed game"
"$here/scripts/package-test.sh"
echo "== fuzzing"
"$here/scripts/fuzz.sh" 30
