#!/usr/bin/env bash
# The native libraries of one platform in the jar are built for its
# processor and need nothing from the machine beyond the
# system libraries (glibc's and the GCC runtime) and each other; each bundled
# library has the name the others ask for; and the newest glibc and libstdc++
# symbol versions they need are the ones README.md states
# ("glibc X.Y or newer", "`GLIBCXX_3.4.N`").
# Usage: shipped_dependencies_test.sh JAR_TOOL MATTEGEN_JAR PLATFORM README SYSTEM_LIBRARY...
set -euo pipefail
jar_tool=$1
jar=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
platform=$3
readme=$4
shift 4
system=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

(cd "$work" && "$jar_tool" xf "$jar" "native/$platform")
dir=$work/native/$platform
main=$dir/libmattegen_atistream.so
[[ -f $main ]] || fail "no native/$platform/libmattegen_atistream.so in the jar"
case $platform in
  linux-x86_64) machine="Advanced Micro Devices X86-64" ;;
  linux-aarch64) machine="AArch64" ;;
  *) fail "no ELF machine known for $platform" ;;
esac
mapfile -t bundled < <(grep -v '^$' "$dir/bundled-libraries")
present=$(cd "$dir" && ls | grep -v '^bundled-libraries$' | grep -vx libmattegen_atistream.so | sort)
[[ $present == "$(printf '%s\n' "${bundled[@]}" | sort)" ]] \
  || fail "bundled-libraries lists '${bundled[*]}' but the jar holds '$present'"

allowed=" ${system[*]} ${bundled[*]} "
highest() { sort -V | tail -n 1; }
glibc_needed=()
cxx_needed=()
for library in "$main" "${bundled[@]/#/$dir/}"; do
  name=$(basename "$library")
  [[ $(readelf -h "$library" | sed -n 's/^ *Machine: *//p') == "$machine" ]] || fail "$name is not a $machine library"
  while read -r needed; do
    [[ $allowed == *" $needed "* ]] || fail "$name needs $needed, which is neither a system library nor in the jar"
  done < <(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  if [[ $name != libmattegen_atistream.so ]]; then
    soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [[ $soname == "$name" ]] || fail "$name is bundled under a name other than its soname $soname"
  fi
  versions=$(readelf -V "$library" | sed -n 's/.*Name: \(GLIBC\(XX\)\{0,1\}_[0-9.]*\).*/\1/p')
  glibc_needed+=($(grep '^GLIBC_' <<<"$versions" | sed 's/GLIBC_//' || true))
  cxx_needed+=($(grep '^GLIBCXX_' <<<"$versions" | sed 's/GLIBCXX_//' || true))
done
[[ $(readelf -d "$main" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p') == '$ORIGIN' ]] \
  || fail "the library's run path is not exactly \$ORIGIN, so it would not find what the jar carries"

glibc=$(printf '%s\n' "${glibc_needed[@]}" | highest)
cxx=$(printf '%s\n' "${cxx_needed[@]}" | highest)
stated_glibc=$(grep -oE 'glibc [0-9]+\.[0-9]+ or newer' "$readme" | head -n 1 | grep -oE '[0-9]+\.[0-9]+' || true)
stated_cxx=$(grep -oE '`GLIBCXX_[0-9.]+`' "$readme" | head -n 1 | grep -oE '[0-9][0-9.]*[0-9]' || true)
[[ $glibc == "$stated_glibc" ]] || fail "the libraries need glibc $glibc; README.md states '${stated_glibc:-nothing}'"
[[ $cxx == "$stated_cxx" ]] || fail "the libraries need GLIBCXX_$cxx; README.md states '${stated_cxx:-nothing}'"
echo "ok: ${#bundled[@]} bundled (${bundled[*]}), glibc $glibc, GLIBCXX_$cxx"
