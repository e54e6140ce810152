#!/usr/bin/env bash
# The Windows and 32-bit stage. Cross-builds the three Windows files with
# mingw-w64 (64-bit library, host and tests; 32-bit library) and checks what
# they import and export; runs the 64-bit tests, the C test platform and the
# host's session under wine64; builds the library and its tests for 32-bit
# Linux and runs them under qemu-i386 (this machine runs no 32-bit program
# natively, and 32-bit wine does not work here).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
start=$SECONDS
step() { echo "== $1 (at $((SECONDS - start)) s)"; }

step "setup"
bash tools/setup-windows.sh

jobs=${KORVANE_JOBS:-$(nproc)}
# Release: the Windows files carry no debug information, and build faster.
configure() {
  local dir=$1 toolchain=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/$toolchain" "$@" >/dev/null
}

# The stand-in integration service that the Windows programs talk to runs
# natively; it comes from the same build folder as tools/test-all.sh's.
standin=()
if [[ -f tools/StandInService/CMakeLists.txt ]]; then
  step "native stand-in service"
  cmake -S . -B build-release -G Ninja >/dev/null
  cmake --build build-release -j "$jobs" --target korvane-standin >/dev/null
  standin=(-DKORVANE_NATIVE_STANDIN="$repo/build-release/tools/StandInService/korvane-standin")
fi

step "64-bit Windows build"
configure build-win64 toolchain-mingw-x86_64.cmake "${standin[@]}"
cmake --build build-win64 -j "$jobs"

step "32-bit Windows build (the library)"
configure build-win32 toolchain-mingw-i686.cmake -DKORVANE_TESTS=OFF
cmake --build build-win32 -j "$jobs" --target korvanepos
bash tests/windows/check-pe.sh i686-w64-mingw32-objdump build-win32/bin/KorvanePOS-6.0.7.6-win-x86.dll library

step "32-bit Linux build"
configure build-linux32 toolchain-linux-i386.cmake
cmake --build build-linux32 -j "$jobs"

status=0

step "tests under wine64"
# A prefix of this build's own. The wineserver is kept up for the whole run,
# detached from every pipe: otherwise ctest waits on the pipe it inherited.
export WINEPREFIX=$repo/build-win64/wineprefix WINEDEBUG=-all
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
"$wineserver" -k </dev/null >/dev/null 2>&1 || true
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  "$wine" wineboot -i </dev/null >/dev/null 2>&1
  "$wineserver" -w </dev/null >/dev/null 2>&1
fi
"$wineserver" -p </dev/null >/dev/null 2>&1
trap '"$wineserver" -k </dev/null >/dev/null 2>&1 || true' EXIT
# The first program of a session starts the prefix's services; the test
# discovery that comes next has only a few seconds.
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
# As on a Russian system: ANSI code page 1251, system texts in Cyrillic.
LC_ALL=ru_RU.UTF-8 ctest --test-dir build-win64 --output-on-failure -j "$jobs" --timeout 300 || status=1

step "tests under qemu-i386"
# Tests that start a program of the build themselves cannot run here: qemu
# runs the test, but a 32-bit program that the test starts would need the
# kernel to run it. Those programs are the host and the console, neither of
# which is a 32-bit deliverable.
ctest --test-dir build-linux32 --output-on-failure -j "$jobs" --timeout 300 \
  -E '^(HostProgram|DriverConsole)\.' || status=1

step "done"
exit $status
