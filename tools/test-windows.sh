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
# Wine runs with the address space unrandomised (cmake/mingw-w64.cmake says
# why); a machine that does not allow it stops the stage here.
if ! setarch "$(uname -m)" -R true; then
  echo "setarch -R fails here: wine cannot run its programs with a fixed address layout" >&2
  exit 1
fi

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
  program=$(find build-release -name korvane-standin -type f -perm -u+x -printf '%T@ %p\n' | sort -rn | head -n1 | cut -d' ' -f2)
  standin=(-DKORVANE_NATIVE_STANDIN="$repo/$program")
fi

step "64-bit Windows build"
configure build-win64 toolchain-mingw-x86_64.cmake "${standin[@]}"
cmake --build build-win64 -j "$jobs"

step "32-bit Windows build (the library)"
configure build-win32 toolchain-mingw-i686.cmake -DKORVANE_TESTS=OFF
cmake --build build-win32 -j "$jobs" --target korvanepos
bash tests/windows/check-pe.sh i686-w64-mingw32-objdump build-win32/bin/KorvanePOS-6.0.7.6-win-x86.dll library

# The 32-bit Linux build holds the add-in library and its tests: every test
# folder but those of the host (a 64-bit program only, whose tests start it
# as a process or load the library by its 64-bit name), the fuzz targets'
# (the host's code again), the browser's, and the Windows checks.
library_tests=()
for dir in tests/*/; do
  name=$(basename "$dir")
  case $name in host | browser | windows | fuzz) continue ;; esac
  grep -qE 'gtest_discover_tests|add_test' "$dir/CMakeLists.txt" 2>/dev/null && library_tests+=("$name")
done

step "32-bit Linux build"
configure build-linux32 toolchain-linux-i386.cmake
targets=()
for name in "${library_tests[@]}"; do targets+=("tests/$name/all"); done
cmake --build build-linux32 -j "$jobs" --target "${targets[@]}"

status=0

step "tests under wine64"
# A prefix of this build's own. The wineserver is kept up for the whole run,
# detached from every pipe: otherwise ctest waits on the pipe it inherited.
# Wine is started as the tests' emulator starts it (cmake/mingw-w64.cmake).
export WINEPREFIX=$repo/build-win64/wineprefix WINEDEBUG=-all,err+all
wine=(setarch "$(uname -m)" -R "$(command -v wine64 || echo /usr/lib/wine/wine64)")
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# A wine program's output goes to a file, shown if the program fails.
wine_log=$repo/build-win64/wine-start.log
run_wine() {
  if ! "${wine[@]}" "$@" </dev/null >"$wine_log" 2>&1; then
    echo "wine $* failed:" >&2
    cat "$wine_log" >&2
    return 1
  fi
}
"$wineserver" -k </dev/null >/dev/null 2>&1 || true
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  run_wine wineboot -i
  "$wineserver" -w </dev/null >/dev/null 2>&1
fi
"$wineserver" -p </dev/null >/dev/null 2>&1
trap '"$wineserver" -k </dev/null >/dev/null 2>&1 || true' EXIT
# The first program of a session starts the prefix's services; the test
# discovery that comes next has only a few seconds.
run_wine cmd /c exit
# As on a Russian system: ANSI code page 1251, system texts in Cyrillic.
LC_ALL=ru_RU.UTF-8 ctest --test-dir build-win64 --output-on-failure -j "$jobs" --timeout 300 || status=1

step "tests under qemu-i386"
for name in "${library_tests[@]}"; do
  ctest --test-dir "build-linux32/tests/$name" --output-on-failure -j "$jobs" --timeout 300 || status=1
done

step "done"
exit $status
