#!/usr/bin/env bash
# tools/mattegen-demo: --backend reaches the runtime through BROOK_BACKEND, both
# backends give the same file, an environment setting passes through, and the
# jar is found next to the launcher.
# Usage: launcher_test.sh LAUNCHER MATTEGEN_JAR
set -euo pipefail
launcher=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
export MATTEGEN_JAR=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
export MATTEGEN_JAVA_OPTS="-Xcheck:jni -XX:-UsePerfData"
unset BROOK_BACKEND
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAILED: $*"; exit 1; }

"$launcher" --generate-sample sample.png --size 96x72
"$launcher" sample.png cal.png --radius 6 --backend=cal
"$launcher" sample.png cpu.png --radius 6 --backend cpu
cmp cal.png cpu.png || fail "the cal and cpu backends wrote different files"

status=0
BROOK_BACKEND=nonsense "$launcher" sample.png bad.png --quiet 2>err.txt || status=$?
cat err.txt
[[ $status -eq 1 && $(wc -l <err.txt) -eq 1 ]] || fail "expected exit 1 and one line, got exit $status"
grep -q "code 7" err.txt || fail "the runtime's code is missing"

mkdir alone
cp "$launcher" alone/mattegen-demo
cp "$MATTEGEN_JAR" alone/mattegen.jar
(unset MATTEGEN_JAR; alone/mattegen-demo --help >help.txt) || fail "the launcher did not find the jar next to it"
grep -q -- "--generate-sample" help.txt || fail "no help text"
echo "ok"
