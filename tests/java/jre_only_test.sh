#!/usr/bin/env bash
# The jar on a fresh minimal Debian root with nothing but a Java runtime, as a
# user who only downloaded it: it makes the sample, blurs it on the CPU backend
# and on "cal" (each with a comparison picture, both the same), the README's
# Java example runs against it as a single source file, and the IL compiler,
# linked as in the jar's library, compiles the blur's pass programs there.
# Needs root and the Debian mirror (as CI has); exits 77 (skipped) without them.
# Usage: jre_only_test.sh JRE_ONLY_RUN README MATTEGEN_JAR IL_JIT_TESTS BUNDLE_DIR
set -euo pipefail
runner=$1
readme=$2
jar=$3
jit_tests=$4
bundle=$5

skip() { echo "skipped: $*"; exit 77; }
[[ $(id -u) -eq 0 ]] || skip "a fresh Debian root needs root (chroot, mounts)"
[[ -x $runner ]] || skip "no $runner to make a fresh Debian root with"
mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
host=$(sed -E 's#^[a-z]+://([^/:]+).*#\1#' <<<"$mirror")
[[ -n $host ]] || skip "no Debian mirror configured in /etc/apt/sources.list.d"
timeout 10 bash -c "exec 3<>/dev/tcp/$host/80" 2>/dev/null || skip "the Debian mirror $host cannot be reached"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -n '/<!-- java-example -->/,/<!-- \/java-example -->/p' "$readme" | grep -v -e '<!--' -e '^```' >"$work/example.java"
class=$(sed -n 's/^public \(final \)\{0,1\}class \([A-Za-z0-9_]*\).*/\2/p' "$work/example.java" | head -n 1)
[[ -n $class ]] || { echo "FAILED: no Java example in $readme"; exit 1; }
mv "$work/example.java" "$work/$class.java"
mkdir "$work/native"
cp "$bundle"/lib*.so* "$work/native/"
cat >"$work/checks.sh" <<EOF
set -e
fail() { echo "FAILED: \$*"; exit 1; }
! command -v javac >/dev/null || fail "this root has a JDK, not only a Java runtime"
java -version 2>&1 | head -n 1
java -jar mattegen.jar --generate-sample sample.png --size 320x200
java -jar mattegen.jar sample.png cpu.png --compare cpu-compare.png
BROOK_BACKEND=cal java -jar mattegen.jar sample.png cal.png --compare cal-compare.png --backend cal
cmp cpu.png cal.png || fail "the cpu and cal backends gave different pictures"
[ -s cpu-compare.png ] && [ -s cal-compare.png ] || fail "no comparison picture"
java -cp mattegen.jar $class.java sample.png filled.png
java -jar mattegen.jar filled.png check.png --radius 1 >/dev/null || fail "the example wrote no readable PNG"
LD_LIBRARY_PATH=native ./il_jit_tests --gtest_filter=NativeCode.AgreesOnTheSharedAndThePassPrograms --gtest_brief=1 \
  || fail "the IL compiler does not work here"
echo "all checks passed with only a Java runtime"
EOF
cp "$jar" "$work/mattegen.jar"
cp "$jit_tests" "$work/il_jit_tests"
cd "$work"
"$runner" 'bash checks.sh' mattegen.jar "$class.java" checks.sh il_jit_tests native
