#!/usr/bin/env bash
# The Java example in README.md, between <!-- java-example --> and
# <!-- /java-example -->, compiles against the shipped jar and runs on the
# sample with an empty java.library.path. A README without the block fails.
# Usage: readme_example_test.sh JAVA JAVAC README MATTEGEN_JAR
set -euo pipefail
java=$1
javac=$2
readme=$3
jar=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sed -n '/<!-- java-example -->/,/<!-- \/java-example -->/p' "$readme" | grep -v -e '<!--' -e '^```' >"$work/example.txt" || true
if [[ ! -s "$work/example.txt" ]]; then
  echo "no <!-- java-example --> block in $readme"
  exit 1
fi
class=$(sed -n 's/^public \(final \)\{0,1\}class \([A-Za-z0-9_]*\).*/\2/p' "$work/example.txt" | head -n 1)
if [[ -z "$class" ]]; then
  echo "FAILED: the example has no public class"
  exit 1
fi
mkdir "$work/src" "$work/classes"
cp "$work/example.txt" "$work/src/$class.java"
"$javac" -Xlint:all -Werror -cp "$jar" -d "$work/classes" "$work/src/$class.java"
cd "$work"
jvm=("$java" -Xcheck:jni -XX:-UsePerfData -Djava.library.path=)
"${jvm[@]}" -cp "$jar" tessaly.mattegen.tools.BlurDemo --generate-sample sample.png
"${jvm[@]}" -cp "$jar:classes" "$class" sample.png filled.png
"${jvm[@]}" -cp "$jar" tessaly.mattegen.tools.BlurDemo filled.png check.png --radius 1 >/dev/null \
  || { echo "FAILED: the example did not write a readable PNG"; exit 1; }
echo "ok: $class"
