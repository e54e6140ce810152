#!/usr/bin/env bash
# The library must export the five entry points and nothing else.
set -euo pipefail
expected=$'DestroyObject\nGetAttachType\nGetClassNames\nGetClassObject\nSetPlatformCapabilities'
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sort)
if [[ "$actual" != "$expected" ]]; then
  echo "exported symbols differ:"; diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "exports: ok"
