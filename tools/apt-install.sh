#!/usr/bin/env bash
# Installs those of the named Debian packages that are missing. Prints one
# line per step; apt's own output is shown only when a step fails.
set -euo pipefail

missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

step() {
  local what=$1
  shift
  echo "setup: $what"
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "setup: failed: $what" >&2
    exit 1
  fi
}

step "updating the package lists" "${sudo_cmd[@]}" apt-get update
step "installing ${missing[*]}" "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"
