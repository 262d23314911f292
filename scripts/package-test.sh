#!/usr/bin/env bash
# Builds the game as a packager does (a plain Release build, testing off, here
# with warnings as errors so that no warning a packager would see goes by) into
# build/package, makes its Debian package, unpacks it into a throw-away folder
# and checks the installed tree; then runs the installed game in Xvfb
# (build/default's morvane_e2e_installed_tests). With --screenshot it also
# writes docs/screenshot.png from that test's capture of the board.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/scripts/jobs.sh"
build="$here/build/package"
screenshot=no
[ "${1-}" = --screenshot ] && screenshot=yes

echo "== package build"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMORVANE_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
rm -f "$build"/morvane_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/morvane_*.deb)
echo "built $deb"

echo "== package fields"
fail() { echo "package check failed: $*" >&2; exit 1; }
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section is not games"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# FFmpeg's libraries and FluidSynth too, which only the decoder process and the synthesiser module link.
for p in timgm6mb-soundfont fonts-liberation fonts-dejavu-core libsdl2-2.0-0 libfluidsynth3 libfreetype6 libfontconfig1 \
         libavcodec59 libavformat59; do
  [[ ", $depends," == *", $p"[\ ,]* ]] || fail "does not depend on $p"
done

tree=$(mktemp -d /tmp/morvane_package_XXXXXX)
trap 'rm -rf "$tree"' EXIT
dpkg -x "$deb" "$tree"

echo "== installed tree"
game="$tree/usr/libexec/morvane/morvane"
[ -x "$game" ] || fail "no executable at ${game#$tree}"
[ -x "$tree/usr/games/morvane" ] || fail "no launcher morvane in /usr/games"
[ ! -e "$tree/usr/bin" ] || fail "a game installs nothing in /usr/bin"
# The intro video, once the build makes one, sits beside the executable.
if [ -n "$(find "$build" -name demo.avi -print -quit)" ]; then
  [ -f "$tree/usr/libexec/morvane/demo.avi" ] || fail "demo.avi is not beside the executable"
fi
# So does the decoder process it plays it with, and the program never loads FFmpeg itself.
[ -x "$tree/usr/libexec/morvane/morvane-decoder" ] || fail "the decoder process is not beside the executable"
if readelf -d "$game" | grep -q 'libav'; then fail "the program links FFmpeg itself"; fi
# And the synthesiser it plays its tones with, which the program itself does not link.
[ -f "$tree/usr/libexec/morvane/libmorvane_synth.so" ] || fail "the synthesiser module is not beside the executable"
if readelf -d "$game" | grep -q 'libfluidsynth'; then fail "the program links FluidSynth itself"; fi
desktop=("$tree"/usr/share/applications/*.desktop)
[ ${#desktop[@]} -eq 1 ] && [ -f "${desktop[0]}" ] || fail "not exactly one desktop entry"
desktop-file-validate "${desktop[0]}"
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml
for size in 16 32 48 64 128 256; do
  icon="$tree/usr/share/icons/hicolor/${size}x${size}/apps/morvane.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "$icon is not ${size}x${size}"
done
# The changelog's newest entry is the package's version.
changelog="$tree/usr/share/doc/morvane/changelog.gz"
[ "$(zcat "$changelog" | dpkg-parsechangelog -l - -S Version)" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "the changelog's newest entry is not version $(dpkg-deb -f "$deb" Version)"
# The manual page: where man looks for a game's, and free of the formatter's warnings.
page="$tree/usr/share/man/man6/morvane.6.gz"
[ "$(man -M "$tree/usr/share/man" -w 6 morvane)" = "$page" ] || fail "man 6 morvane finds no page"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
echo "installed tree ok"

echo "== lintian"
# Debian's own checker, failing on any error or warning. The package carries no
# overrides: one added must say in a comment why the tag is wrong for it.
lintian --fail-on error,warning "$deb"
echo "lintian ok"

echo "== installed game in Xvfb"
MORVANE_INSTALLED_ROOT="$tree" timeout 300 "$here/build/default/e2e/morvane_e2e_installed_tests"
if [ $screenshot = yes ]; then
  convert "$here/build/default/e2e/artifacts/installed_board_XdgDataHome.png" \
    -strip -define png:compression-level=9 "$here/docs/screenshot.png"
  echo "wrote docs/screenshot.png"
fi
