#!/usr/bin/env bash
# check-pe.sh OBJDUMP FILE [library]
# A Windows deliverable imports system DLLs only (the compiler's runtime is
# linked in). With "library", it also exports exactly the five entry
# points, by plain name, with the ordinals 1 to 5 in this order.
set -euo pipefail
export LC_ALL=C  # objdump speaks the language of the locale
objdump=$1 file=$2 kind=${3:-program}
dump=$("$objdump" -p "$file")
status=0

# Windows itself, the C runtime (msvcrt or the universal one), Winsock, and
# what the host's message boxes and COM start-up need.
allowed='^(kernel32|msvcrt|api-ms-win-crt-[a-z0-9-]+|ucrtbase|ws2_32|mswsock|user32|ole32)\.dll$'
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
if [[ -z $imports ]]; then
  echo "$file: no import table found"; status=1
fi
while read -r dll; do
  [[ -z $dll ]] && continue
  if ! grep -qiE "$allowed" <<<"$dll"; then
    echo "$file: imports $dll"; status=1
  fi
done <<<"$imports"

if [[ $kind == library ]]; then
  expected=$'0 DestroyObject\n1 GetAttachType\n2 GetClassNames\n3 GetClassObject\n4 SetPlatformCapabilities'
  # "[ordinal - base] name" rows of the name table.
  actual=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^[[:space:]]*$/p' <<<"$dump" \
    | sed -n 's/^[[:space:]]*\[[[:space:]]*\([0-9]*\)\][[:space:]]*\(.*\)$/\1 \2/p' | sort -n)
  base=$(sed -n 's/^Ordinal Base[[:space:]]*//p' <<<"$dump")
  if [[ $actual != "$expected" || $base != 1 ]]; then
    echo "$file: exports differ (ordinal base ${base:-none}):"
    diff <(echo "$expected") <(echo "$actual") || true
    status=1
  fi
fi

((status == 0)) && echo "$(basename "$file"): imports $(tr '\n' ' ' <<<"$imports")- ok"
exit $status
