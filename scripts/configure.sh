# Sourced by the scripts: configure_preset NAME configures the preset's folder,
# build/NAME. The presets build with Ninja; a folder configured before they did
# (Unix Makefiles) cannot change its generator, so it is configured afresh.
configure_preset() {
  local cache="$here/build/$1/CMakeCache.txt" fresh=()
  if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
    echo "build/$1 was made with another generator than Ninja: configuring it afresh" >&2
    fresh=(--fresh)
  fi
  (cd "$here" && cmake --preset "$1" "${fresh[@]}" >/dev/null)
}
