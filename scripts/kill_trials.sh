#!/usr/bin/env bash
# Kill trials of the high-score save beyond the test suite's 200: the normal
# save (a new file renamed into place) and the save in place, each killed at
# random moments; prints the kills, those caught between the two tables and
# the tables lost. Usage: scripts/kill_trials.sh [kills, default 1000]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/jobs.sh"
cd "$here"
cmake --build --preset default -j "$jobs" --target morvane_tests >/dev/null
MORVANE_KILL_TRIALS=${1:-1000} "$here/build/default/tests/morvane_tests" \
  --gtest_filter='KillTrials/*' --gtest_brief=1
