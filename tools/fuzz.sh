#!/usr/bin/env bash
# A bounded libFuzzer campaign over the fuzz targets of tests/fuzz, for
# anyone hunting further faults. Not part of tools/test-all.sh: the suite
# only replays the checked-in corpora.
#
# Usage: tools/fuzz.sh [SECONDS_PER_TARGET [TARGET...]]
#   SECONDS_PER_TARGET  how long each target runs (default 300)
#   TARGET              values, host-requests or host-requests-fake
#                       (default: all three, one after the other)
#
# Installs clang and its runtime with libFuzzer when they are missing,
# builds the targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, and runs each over a copy of
# its checked-in corpus (build-fuzz/campaign/TARGET/corpus, which grows).
# The campaign goes on past a finding: every input that crashes, leaks or
# takes longer than 20 s is kept in build-fuzz/campaign/TARGET/findings/.
# Replay one with the target's program, as libFuzzer names it at the end,
# or with the replay program of build-asan, e.g.
#   build-asan/bin/fuzz-host-requests-replay FILE
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

seconds=${1:-300}
[[ $# -gt 0 ]] && shift
targets=("$@")
((${#targets[@]})) || targets=(values host-requests host-requests-fake)

# clang, and libFuzzer's runtime (on Debian 12 in libclang-rt-14-dev).
bash tools/apt-install.sh clang libclang-rt-14-dev

build=build-fuzz
jobs=${KORVANE_JOBS:-$(nproc)}
# Everything is instrumented for coverage, the add-in library and the host's
# code included; only the fuzz programs link libFuzzer and the sanitizers'
# runtime, and they export its symbols, so that the library the host loads
# finds them there. That library is linked with no undefined symbol allowed,
# which the runtime's symbols would be: the option that comes last on its
# link line lets them through in this build.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANE_SANITIZE=ON -DKORVANE_LIBFUZZER=ON \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DCMAKE_CXX_STANDARD_LIBRARIES=-Wl,-z,undefs >/dev/null

program_of() {
  case $1 in
    values) echo "$build/tests/fuzz/fuzz-values-libfuzzer" ;;
    host-requests) echo "$build/bin/fuzz-host-requests-libfuzzer" ;;
    host-requests-fake) echo "$build/tests/fuzz/fake/fuzz-host-requests-fake-libfuzzer" ;;
    *) echo "unknown target: $1" >&2; exit 2 ;;
  esac
}
dictionary_of() {
  case $1 in
    values) echo "$repo/tests/fuzz/values.dict" ;;
    *) echo "$repo/tests/fuzz/host-requests.dict" ;;
  esac
}

build_targets=()
for target in "${targets[@]}"; do
  program_of "$target" >/dev/null
  build_targets+=("fuzz-$target-libfuzzer")
done
cmake --build "$build" -j "$jobs" --target "${build_targets[@]}"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for target in "${targets[@]}"; do
  work=$build/campaign/$target
  rm -rf "$work/corpus"
  mkdir -p "$work/corpus" "$work/findings"
  cp tests/fuzz/corpus/"$target"/* "$work/corpus/"
  echo "== $target for $seconds s (corpus $work/corpus, findings $work/findings)"
  # One job in a child process, so that a crash, a leak or a hang is kept
  # and the campaign goes on; a seed that still crashes is reported the same
  # way.
  status=0
  "$(program_of "$target")" "$work/corpus" \
    -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -dict="$(dictionary_of "$target")" -artifact_prefix="$work/findings/" \
    -print_final_stats=1 >"$work/log.txt" 2>&1 || status=$?
  grep -E '^(INFO: fuzzed for|INFO: exiting|#[0-9]+: cov)|SUMMARY|^fuzzHostRequests:|^fuzzValues:|runtime error' "$work/log.txt" |
    tail -n 20 || true
  if ! grep -q '^#[0-9]' "$work/log.txt"; then
    echo "$target: libFuzzer did not run (exit status $status); see $work/log.txt"
    failed=1
  fi
done

echo "== findings"
for target in "${targets[@]}"; do
  work=$build/campaign/$target
  count=$(find "$work/findings" -type f | wc -l)
  echo "$target: $count in $work/findings (log: $work/log.txt)"
done
exit $failed
