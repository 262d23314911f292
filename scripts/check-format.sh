#!/usr/bin/env bash
# Fails when a C++ file differs from what the repository's .clang-format makes
# of it; with --fix it rewrites them instead. Checks the tree it is given, or
# the one it sits in. Pinned to Debian 12's clang-format 14: other versions
# format some constructs otherwise.
set -euo pipefail
mode=(--dry-run --Werror)
if [[ ${1:-} == --fix ]]; then
  mode=(-i)
  shift
fi
cd "${1:-$(dirname "$0")/..}"
format=clang-format-14
command -v "$format" >/dev/null || { echo "check-format: $format is not installed" >&2; exit 2; }
find . \( -path ./build -o -path ./.git \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) \
  -print0 | sort -z | xargs -0 "$format" "${mode[@]}"
