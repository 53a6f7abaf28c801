# Shared by ./test and ./run: install what is missing, configure and build both trees.
# shellcheck shell=bash
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
JOBS=${QYX_JOBS:-$(nproc)}
# Windows test programs side by side, each in a wine slot of its own (cmake/wine-run): a slot
# holds a wineserver, wine's resident processes and an Xvfb, so a few are enough.
WINE_JOBS=${QYX_WINE_JOBS:-$((JOBS < 4 ? JOBS : 4))}

qyx_packages=(cmake ninja-build g++ libgtest-dev libgmock-dev googletest libbenchmark-dev
              g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64 fonts-wine
              xvfb x11-utils ccache clang clang-format libclang-rt-14-dev
              libfftw3-dev espeak-ng sox fonts-noto-cjk fonts-noto-core)

qyx_install_missing() {
  local missing=()
  for p in "${qyx_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

qyx_configure() {
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  if [ ! -f "$ROOT/build/native/build.ninja" ]; then
    cmake -S "$ROOT" -B "$ROOT/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" >/dev/null
  fi
  if [ ! -f "$ROOT/build/windows/build.ninja" ]; then
    # No debug information in the windows tree: wine runs it, and linking static test programs
    # with it takes twice as long.
    cmake -S "$ROOT" -B "$ROOT/build/windows" -G Ninja -DCMAKE_BUILD_TYPE= \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.toolchain.cmake" "${launcher[@]}" >/dev/null
  fi
}

qyx_build() {
  cmake --build "$ROOT/build/native" -j "$JOBS"
  cmake --build "$ROOT/build/windows" -j "$JOBS"
}

# Stops the wineserver of every wine slot, and with it wine's resident processes there; each
# slot's Xvfb then ends too (cmake/wine-run's keeper ends it once the server has gone), and
# this waits for that, so that a run leaves nothing of its own behind.
qyx_stop_wine() {
  local prefix
  for prefix in "$ROOT"/build/wine/slot-*/; do
    [ -d "$prefix" ] || continue
    WINEPREFIX=${prefix%/} wineserver -k >/dev/null 2>&1 || true
  done
  # A limit, not a measure: a keeper looks again every second.
  local waits=0
  while compgen -G "$ROOT/build/wine/slot-*.display" >/dev/null && [ $waits -lt 40 ]; do
    sleep 0.5
    waits=$((waits + 1))
  done
  # An Xvfb with no keeper (started by an older cmake/wine-run) is ended here.
  local exe pid environment entry
  while read -r exe; do
    pid=${exe#/proc/}
    pid=${pid%/exe}
    mapfile -d '' -t environment 2>/dev/null <"/proc/$pid/environ" || continue
    for entry in "${environment[@]}"; do
      case $entry in "WINEPREFIX=$ROOT/build/wine/slot-"*)
        kill "$pid" 2>/dev/null
        rm -f "${entry#WINEPREFIX=}.display"
        break ;;
      esac
    done
  done < <(find /proc/[0-9]*/exe -maxdepth 0 -lname '*/Xvfb' 2>/dev/null)
}
