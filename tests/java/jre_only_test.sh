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

. "$(dirname "$0")/fresh_root.sh"
require_fresh_root "$runner"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
class=$(readme_example "$readme" "$work")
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
