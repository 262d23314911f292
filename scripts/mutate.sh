#!/usr/bin/env bash
# Makes the small wrong changes of a list to a copy of the tree, one at a
# time, rebuilds the copy and runs the unit tests after each, and prints every
# change that no test caught: a rule whose tests let such a slip through is not
# pinned. Exits 0 when every change was caught, 1 when one survived, 2 when the
# list does not fit the tree (an old text not found exactly once, a change that
# does not build) or the unchanged tree fails its own tests.
#
# The list (scripts/mutants.tsv unless -l names another) holds one change a
# line, four fields apart by tabs: the file, its old text, the new text, what
# the change breaks. "\n" in a text stands for a line break; empty lines and
# lines starting with # are skipped. The old text must occur exactly once in
# its file.
#
# The copy is the working tree as it stands (committed or not), kept with its
# own build folder in build/mutate (MUTATE_DIR elsewhere) and synced by content
# at each run, so that a change rebuilds only what it touches. The real tree is
# never written; the copy's changed file is restored after each change, and
# when the script ends or is interrupted.
#
# Usage: scripts/mutate.sh [-n] [-l list] [word]
#   -n: only check that every line fits the tree; a word: only the lines that hold it
# Read whole before it runs, so that an edit meanwhile does not change it.
{
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/jobs.sh"
list=$here/scripts/mutants.tsv
check_only=
while getopts nl: opt; do
  case $opt in
    n) check_only=1 ;;
    l) list=$(realpath "$OPTARG") ;;
    *) echo "usage: $0 [-n] [-l list] [word]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
only=${1:-}
work=$(realpath -m "${MUTATE_DIR:-$here/build/mutate}")
copy=$work/tree
logs=$work/logs

# file, old text, new text: replaces the one occurrence, or fails saying why.
replace() {
  python3 - "$@" <<'EOF'
import sys
path, old, new = sys.argv[1], sys.argv[2].replace("\\n", "\n"), sys.argv[3].replace("\\n", "\n")
with open(path, encoding="utf-8", errors="surrogateescape") as f:
    text = f.read()
found = text.count(old)
if found != 1:
    sys.exit(f"{path}: the old text is there {found} times, not once: {sys.argv[2]!r}")
with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
    f.write(text.replace(old, new))
EOF
}

# The list's lines that fit the tree, as number, file, old, new and what, each
# ended by a NUL; every line that does not is reported, and fails the run.
parsed=$(mktemp)
trap 'rm -f "$parsed"' EXIT
python3 - "$here" "$list" "$only" >"$parsed" <<'EOF' || exit 2
import os, sys
here, path, only = sys.argv[1:]
bad = False
for number, line in enumerate(open(path, encoding="utf-8").read().split("\n"), 1):
    if not line or line.startswith("#") or only not in line:
        continue
    fields = line.split("\t")
    def fail(why):
        global bad
        bad = True
        print(f"{path}:{number}: {why}", file=sys.stderr)
    if len(fields) != 4 or not fields[1] or not fields[3] or fields[1] == fields[2]:
        fail(f"not four tab-separated fields with a change: {line}")
        continue
    file, old, new, what = fields
    if not os.path.isfile(os.path.join(here, file)):
        fail(f"no file {file}")
        continue
    with open(os.path.join(here, file), encoding="utf-8", errors="surrogateescape") as f:
        found = f.read().count(old.replace("\\n", "\n"))
    if found != 1:
        fail(f"the old text is in {file} {found} times, not once: {old!r}")
        continue
    sys.stdout.write("\0".join([str(number), file, old, new, what]) + "\0")
sys.exit(2 if bad else 0)
EOF
files=() olds=() news=() whats=() numbers=()
mapfile -d '' fields <"$parsed"
for ((k = 0; k + 4 < ${#fields[@]}; k += 5)); do
  numbers+=("${fields[k]}") files+=("${fields[k + 1]}") olds+=("${fields[k + 2]}")
  news+=("${fields[k + 3]}") whats+=("${fields[k + 4]}")
done
[[ ${#files[@]} -gt 0 ]] || { echo "no change in $list${only:+ holds '$only'}" >&2; exit 2; }
if [[ -n $check_only ]]; then
  echo "all ${#files[@]} changes fit the tree"
  exit 0
fi

mkdir -p "$copy" "$logs"
# Content, not times: a file that differs is written anew and so rebuilt.
rsync -r -l --checksum --delete --exclude=/build/ --exclude=/.git "$here/" "$copy/"

changed=
restore() {
  if [[ -n $changed ]]; then
    cat "$work/original" >"$copy/$changed"
    changed=
  fi
}
trap 'restore; rm -f "$parsed"' EXIT
trap 'restore; exit 130' INT TERM

cd "$copy"
# The preset's build folder is the copy's own: one the preset's generator no
# longer fits is made again.
configure() {
  cmake --preset default || { rm -rf build/default && cmake --preset default; }
}
build() {
  cmake --build --preset default -j "$jobs" >"$1" 2>&1
}
unit_tests() {
  ctest --preset default -L unit -j "$jobs" --stop-on-failure >"$1" 2>&1
}
first_failure() {
  sed -n '/The following tests FAILED/,$p' "$1" | sed -n '2s/^[[:space:]]*[0-9]* - \(.*\) (.*$/\1/p'
}

start=$SECONDS
echo "== the unchanged tree, in $copy"
{ configure >"$logs/unchanged.configure.log" 2>&1 && build "$logs/unchanged.build.log"; } || {
  echo "it does not build: $logs/unchanged.*.log" >&2
  exit 2
}
unit_tests "$logs/unchanged.test.log" || {
  echo "its unit tests fail: $logs/unchanged.test.log" >&2
  exit 2
}
echo "   built and passed in $((SECONDS - start)) s"

survivors=() broken=()
for i in "${!files[@]}"; do
  file=${files[i]} number=${numbers[i]}
  log=$logs/line$number
  cp "$copy/$file" "$work/original"
  changed=$file
  replace "$copy/$file" "${olds[i]}" "${news[i]}"
  began=$SECONDS
  if ! build "$log.build.log"; then
    result="DOES NOT BUILD ($log.build.log)"
    broken+=("$number: $file: ${whats[i]}")
  elif unit_tests "$log.test.log"; then
    result="SURVIVED"
    survivors+=("$number: $file: ${whats[i]}")
  else
    result="caught by $(first_failure "$log.test.log")"
  fi
  restore
  printf '%3s %-22s %4ss  %s\n     %s\n' "$number" "$file" "$((SECONDS - began))" "${whats[i]}" "$result"
done
# Leave the copy's build as the tree is.
build "$logs/unchanged.build.log" || true

echo "== ${#files[@]} changes in $((SECONDS - start)) s: ${#survivors[@]} survived, ${#broken[@]} did not build"
for s in "${survivors[@]}"; do echo "survived: $s"; done
for b in "${broken[@]}"; do echo "does not build: $b"; done
[[ ${#broken[@]} == 0 ]] || exit 2
[[ ${#survivors[@]} == 0 ]] || exit 1
exit
}
