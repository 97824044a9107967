#!/usr/bin/env bash
# Usage: layering_test.sh CXX LAYERS_FILE
#   LAYERS_FILE: one line per target, "target|visible headers|hidden headers|include:dirs".
set -euo pipefail
cxx=$1
status=0
compile() {  # compile DIRS HEADER: prints the compiler's first error line
  local flags=()
  IFS=: read -ra dirs <<<"$1"
  for d in "${dirs[@]}"; do flags+=(-I"$d"); done
  printf '#include "%s"\n' "$2" | "$cxx" -std=c++20 -fsyntax-only "${flags[@]}" -x c++ - 2>&1 | grep -m1 'error' || true
}
while IFS='|' read -r target visible hidden dirs; do
  for header in $visible; do
    error=$(compile "$dirs" "$header")
    [[ -z $error ]] || { echo "FAILED: $target should see $header: $error"; status=1; }
  done
  for header in $hidden; do
    error=$(compile "$dirs" "$header")
    [[ $error == *"$header: No such file or directory"* ]] \
      || { echo "FAILED: $target sees $header, against the layering${error:+ ($error)}"; status=1; }
  done
  echo "$target: sees $visible; not $hidden"
done <"$2"
exit $status
