#!/usr/bin/env bash
# run-with-standin.sh STANDIN [--expect REGEX]... -- COMMAND...
# Starts the stand-in integration service (a program of this machine) on a
# free port of 127.0.0.1, runs COMMAND with every "@PORT@" replaced by that
# port, stops the service, and checks that its request log has a line
# matching each REGEX.
set -euo pipefail
standin=$1
shift
expects=()
while [[ $# -gt 0 && $1 != -- ]]; do
  case $1 in
    --expect) expects+=("$2"); shift 2 ;;
    *) echo "run-with-standin.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $# -gt 1 ]] || { echo "usage: run-with-standin.sh STANDIN [--expect REGEX]... -- COMMAND..." >&2; exit 2; }
shift

log=$(mktemp)
"$standin" >"$log" 2>&1 </dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$log"' EXIT

# The service prints its port on its first line.
port=
for ((i = 0; i < 100; i++)); do
  if [[ $(wc -l <"$log") -ge 1 ]]; then
    port=$(head -n1 "$log")
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [[ ! $port =~ ^[0-9]+$ ]]; then
  echo "the stand-in service did not start:" >&2
  cat "$log" >&2
  exit 1
fi

args=()
for arg in "$@"; do args+=("${arg//@PORT@/$port}"); done
status=0
"${args[@]}" || status=$?

for expect in "${expects[@]}"; do
  if ! grep -qE -- "$expect" "$log"; then
    echo "the service received no request matching: $expect" >&2
    status=1
  fi
done
if ((status != 0)); then
  echo "---- requests the service received:" >&2
  tail -n +2 "$log" >&2
fi
exit $status
