#!/usr/bin/env bash
# Sets up, builds and runs every test: once as built for delivery, once
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows
# and 32-bit stage (cross-built deliverables under wine64 and qemu-i386).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

jobs=$(nproc)
for variant in release asan; do
  dir=build-$variant
  extra=()
  [[ $variant == asan ]] && extra=(-DKORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  [[ $variant == release ]] && extra=(-DKORVANE_BENCH=ON)
  cmake -S . -B "$dir" -G Ninja "${extra[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for variant in release asan; do
  echo "== tests: $variant"
  ctest --test-dir "build-$variant" --output-on-failure -j "$jobs" --timeout 300 || status=1
done

echo "== tests: windows and 32-bit"
bash tools/test-windows.sh || status=1
exit $status
