#!/usr/bin/env bash
# The main job: sets up, builds, starts the stand-in integration service on
# loopback and walks a working day of one terminal through the built add-in
# library, printing every call, its outputs and the slips.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
cmake -S . -B build-release -G Ninja >/dev/null
cmake --build build-release -j "$(nproc)" --target korvanepos korvane-console korvane-standin >/dev/null

bin=build-release/bin
log=$(mktemp)
script=$(mktemp)
"$bin/korvane-standin" 0 >"$log" 2>&1 &
service=$!
trap 'kill $service 2>/dev/null; wait $service 2>/dev/null; rm -f "$log" "$script"' EXIT

for _ in $(seq 100); do
  port=$(head -n1 "$log")
  [[ $port =~ ^[0-9]+$ ]] && break
  port=
  sleep 0.1
done
[[ -n ${port:-} ]] || { echo "the stand-in service did not start" >&2; exit 1; }
echo "stand-in integration service on 127.0.0.1:$port"
echo

sed "s/@PORT@/$port/" tools/demo/session.script >"$script"
"$bin/korvane-console" "$bin/KorvanePOS-6.0.7.6-lin-x86-64.so" "$script"

echo
echo "requests the service received:"
tail -n +2 "$log"
