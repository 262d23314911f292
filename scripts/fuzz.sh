#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: clang, address and undefined-
# behaviour sanitizers), replays each one's committed corpus, then fuzzes all
# of them side by side (as many at once as the job count) for the given
# seconds (default 30). New inputs go to
# build/fuzz/found/<target>, crashes to build/fuzz/crashes/; a crash found is
# fixed and its input committed to fuzz/corpus/<target>/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/jobs.sh"
source "$here/scripts/configure.sh"
seconds=${1:-30}
cd "$here"
configure_preset fuzz
cmake --build --preset fuzz -j "$jobs"
echo "== fuzz corpus replay"
ctest --preset fuzz -j "$jobs"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1
mkdir -p build/fuzz/crashes
# At most $jobs fuzzers at once, each reported as it ends.
pids=()
status=0
report() {
  local entry=${pids[0]}
  pids=("${pids[@]:1}")
  if wait "${entry%%:*}"; then
    echo "${entry#*:}: $(grep -m1 'stat::number_of_executed_units' "build/fuzz/${entry#*:}.log" | awk '{print $2}') runs, no fault"
  else
    echo "${entry#*:}: FAULT, see build/fuzz/${entry#*:}.log"; tail -40 "build/fuzz/${entry#*:}.log"
    status=1
  fi
}
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  mkdir -p "build/fuzz/found/$name"
  [ ${#pids[@]} -lt "$jobs" ] || report
  build/fuzz/fuzz/"${name}"_fuzzer -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build/fuzz/crashes/$name-" "build/fuzz/found/$name" "$corpus" \
    >"build/fuzz/$name.log" 2>&1 &
  pids+=("$!:$name")
done
while [ ${#pids[@]} -gt 0 ]; do report; done
exit $status
