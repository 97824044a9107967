#!/usr/bin/env bash
# The jar on a fresh arm64 Debian root that has only a Java runtime, its JVM
# run under qemu user-mode emulation, against the same jar on this machine:
# the demo's sample and its fills on cpu and on cal (compiled and on the
# interpreter), each with a comparison picture, must be byte for byte the
# PNGs this machine writes; the README's Java example must write the same
# picture; and the table of generated calls (PlatformCases) must give the same
# outcome, case for case, on cpu, on cal compiled, on the interpreter and with
# the stream folded into rows of 7 (the address-translating technique) as it
# does here on cpu. Every pass program of the compiled and folded runs must
# have run as compiled code and every one of the interpreter's runs on the
# interpreter, none falling back, as the runtime reports it; and the IL
# compiler's own test, cross-built, must pass there: it compiles the blur's
# pass programs to AArch64 code that agrees with the interpreter.
# (Only java is arm64 in that root; the compiler's tests run under this
# machine's qemu-aarch64-static with the root's libraries.)
# Needs root, the Debian mirror and linux-aarch64 natives in the jar; exits 77
# (skipped) without them.
# Usage: arm64_emulated_test.sh ARM64_JRE_RUN README MATTEGEN_JAR TESTS_JAR JAVA JAVAC JAR_PLATFORMS \
#          ARM64_IL_JIT_TESTS ARM64_BUNDLE_DIR
set -euo pipefail
runner=$1
readme=$2
jar=$3
tests_jar=$4
java=$5
javac=$6
platforms=" ${7//;/ } "
jit_tests=${8:-}
bundle=${9:-}

. "$(dirname "$0")/fresh_root.sh"
[[ $platforms == *" linux-aarch64 "* ]] \
  || skip "the jar has no linux-aarch64 natives (no cross toolchain when it was built; tools/install-deps.sh installs one)"
require_fresh_root "$runner"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/app" "$work/expected"
cp "$jar" "$work/app/mattegen.jar"
cp "$tests_jar" "$work/app/mattegen-tests.jar"
cp "$jit_tests" "$work/app/il_jit_tests"
mkdir "$work/app/native"
cp "$bundle"/lib*.so* "$work/app/native/"

# The README's example, compiled here: the arm64 root has no compiler.
class=$(readme_example "$readme" "$work")
mkdir "$work/app/example"
"$javac" --release 17 -cp "$jar" -d "$work/app/example" "$work/$class.java"

# The runs, the same on both machines; $1 is the folder they write into.
cat >"$work/app/runs.sh" <<EOF
set -e
out=\$1
mkdir -p "\$out"
demo() { java -Djava.awt.headless=true -jar mattegen.jar "\$@"; }
demo --generate-sample "\$out/sample.png" --size 160x100
demo "\$out/sample.png" "\$out/cpu.png" --radius 12 --compare "\$out/cpu-compare.png" | tee "\$out/cpu.txt"
demo "\$out/sample.png" "\$out/compiled.png" --radius 12 --compare "\$out/compiled-compare.png" --backend cal \\
  --device compiled | tee "\$out/compiled.txt"
demo "\$out/sample.png" "\$out/interpreter.png" --radius 12 --compare "\$out/interpreter-compare.png" \\
  --backend cal --device interpreter | tee "\$out/interpreter.txt"
java -Djava.awt.headless=true -cp mattegen.jar:example $class "\$out/sample.png" "\$out/example.png"
cases() { java -cp mattegen.jar:mattegen-tests.jar tessaly.mattegen.testing.PlatformCases "\$out/cases-\$1.txt" | tee "\$out/cases-\$1.log"; }
cases cpu
if [ "\${2:-}" = all ]; then
  BROOK_BACKEND=cal BROOK_CAL_DEVICE=compiled cases compiled
  BROOK_BACKEND=cal BROOK_CAL_DEVICE=interpreter cases interpreter
  BROOK_BACKEND=cal BROOK_CAL_DEVICE=compiled BROOK_MAX_ROW_LENGTH=7 cases folded
fi
EOF

# This machine's run is the reference.
(cd "$work/app" && PATH=$(dirname "$java"):$PATH bash runs.sh "$work/expected" >/dev/null)
cp -r "$work/expected" "$work/app/expected"

cat >"$work/app/checks.sh" <<'EOF'
set -e
fail() { echo "FAILED: $*"; exit 1; }
arch=$(java -XshowSettings:properties -version 2>&1 | sed -n 's/^ *os.arch = //p')
[ "$arch" = aarch64 ] || fail "the JVM here runs on $arch, not aarch64"
start=$SECONDS
LD_LIBRARY_PATH=native qemu-aarch64-static -L "$(cd .. && pwd)" ./il_jit_tests \
  --gtest_filter=NativeCode.AgreesOnTheSharedAndThePassPrograms --gtest_brief=1 \
  || fail "the IL compiler does not work on arm64"
bash runs.sh arm64 all
echo "emulated runs took $((SECONDS - start)) s"
# What each pass program really ran on: every one on the engine asked for,
# none falling back (a program the compiler fails on would run on the
# interpreter), both kernels, and with folded rows their technique 1.
ran_on() { # FILE ENGINE [PROGRAM]
  local line entries on
  line=$(grep '^ran ' "$1") || fail "$1 does not say what ran"
  entries=$(sed 's/; /\n/g' <<<"${line#ran }" | grep -c .)
  on=$(sed 's/; /\n/g' <<<"${line#ran }" | grep -c " on $2 ([0-9]* runs\{0,1\})$" || true)
  [[ $entries -ge 2 && $on -eq $entries && $line == *kernel1* && $line == *kernel2* && $line == *"${3:-}"* ]] \
    || fail "$1: not every pass ran on $2${3:+ (with $3)}: $line"
}
ran_on arm64/compiled.txt "compiled native code"
ran_on arm64/cases-compiled.log "compiled native code"
ran_on arm64/cases-folded.log "compiled native code" tech1_pass0
ran_on arm64/interpreter.txt "the IL interpreter"
ran_on arm64/cases-interpreter.log "the IL interpreter"
for png in sample cpu cpu-compare compiled compiled-compare interpreter interpreter-compare example; do
  cmp "expected/$png.png" "arm64/$png.png" || fail "$png.png differs from this machine's"
done
for run in cpu compiled interpreter folded; do
  diff expected/cases-cpu.txt "arm64/cases-$run.txt" >"diff-$run.txt" \
    || fail "cases on arm64 ($run) differ from x86-64 (cpu): $(head -n 20 "diff-$run.txt")"
done
echo "arm64 gives the same PNG bytes and the same $(wc -l <expected/cases-cpu.txt) cases as x86-64"
EOF
cd "$work/app"
"$runner" 'bash checks.sh' mattegen.jar mattegen-tests.jar example expected runs.sh checks.sh il_jit_tests native
