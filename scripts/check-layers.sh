#!/usr/bin/env bash
# Fails when a source file includes a header from a folder above its own in
# the layer order, so that dependencies keep running from the program down to
# the machine. Folders on one line are side by side: neither includes the other.
# A machine is below everything, yet only the programs' entry points choose
# one: nothing else above it may know which machine runs. The game's folders
# include no header of the system or of another library.
# Checks the tree it is given, or the one it sits in.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

layers=(
  "intro"
  "media_writer"
  "shell decoder"
  "game"
  "highscores tones"
  "unit1"
  "graph input"
  "framework/dialogs"
  "framework/display framework/midi framework/media"
  "framework/gdi"
  "framework/app"
  "framework/rtl"
  "machines/sdl machines/sim"
  "machines/fluidsynth"
  "machine_interface/system os"
  "resources"
)
# Tests (their support library tests/support too), end-to-end tests,
# benchmarks and fuzz targets sit above all of them.
above_all="tests e2e bench fuzz"

# The machines, and who besides the folders above all may include each: the
# entry points of the game and of the intro's generator; the SDL machine also
# wraps the synthesiser.
declare -A machine_users=(
  [machines/sdl]="shell/main.cpp"
  [machines/sim]="intro/make_demo.cpp"
  [machines/fluidsynth]="intro/make_demo.cpp machines/sdl"
)

# The game's own folders include our headers and the C++ standard library's,
# nothing of the system or of other libraries: that is what lets every rule of
# the game run on the simulated machine.
game_folders="shell game highscores tones unit1 graph input"
standard_headers="algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv
  cfloat charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
  condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring
  ctime cuchar cwchar cwctype deque exception execution filesystem format forward_list fstream
  functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits
  list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
  ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream
  stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
  version"
standard_headers=" ${standard_headers//$'\n'/ } "

declare -A rank
for i in "${!layers[@]}"; do
  for folder in ${layers[$i]}; do rank[$folder]=$i; done
done

# The listed folder that holds a path (the longest that matches), or nothing.
folder_of() {
  local best="" folder
  for folder in "${!rank[@]}"; do
    if [[ $1 == "$folder"/* && ${#folder} -gt ${#best} ]]; then best=$folder; fi
  done
  printf '%s' "$best"
}

failures=0
fail() {
  echo "check-layers: $*" >&2
  failures=$((failures + 1))
}

while IFS= read -r file; do
  file=${file#./}
  [[ " $above_all " == *" ${file%%/*} "* ]] && continue
  from=$(folder_of "$file")
  if [[ -z $from ]]; then
    fail "$file: its folder is not in the layer order"
    continue
  fi
  while IFS= read -r header; do
    to=$(folder_of "$header")
    if [[ -z $to ]]; then
      fail "$file includes $header, which is in no layer"
    elif [[ $to != "$from" && ${rank[$to]} -le ${rank[$from]} ]]; then
      fail "$file ($from) includes $header ($to), which is not below it"
    elif [[ $to != "$from" && -v machine_users[$to] &&
      " ${machine_users[$to]} " != *" $file "* && " ${machine_users[$to]} " != *" $from "* ]]; then
      fail "$file includes $header: only ${machine_users[$to]// /, } may include $to"
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\/[^"]*\)".*/\1/p' "$file")
  [[ " $game_folders " == *" ${file%%/*} "* ]] || continue
  while IFS= read -r header; do
    [[ $standard_headers == *" $header "* ]] ||
      fail "$file includes <$header>: the game's folders include only our headers and the C++ standard library"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' "$file")
  while IFS= read -r header; do
    fail "$file includes \"$header\", which names no folder of ours"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"/]*\)".*/\1/p' "$file")
done < <(find . \( -path ./build -o -path ./.git \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)

if ((failures > 0)); then
  echo "check-layers: $failures include(s) against the rules of scripts/check-layers.sh" >&2
  exit 1
fi
echo "check-layers: every include runs down the layer order, and the game's folders include no library"
