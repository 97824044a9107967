#!/usr/bin/env bash
# The shipped jar on its own: copied out of the build tree and run with an
# empty java.library.path, it must load the library it carries, from a private
# temporary file that is gone once the JVM has exited. The classes alone must
# fail with one message that explains both places looked at.
# Usage: bundled_jar_test.sh JAVA MATTEGEN_JAR CLASSES_JAR TESTS_JAR PLATFORM
set -euo pipefail
java=$1
platform=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$2" "$work/mattegen.jar"
cp "$3" "$work/classes.jar"
cp "$4" "$work/tests.jar"
mkdir "$work/tmp"
cd "$work"
jvm=("$java" -Xcheck:jni -XX:-UsePerfData -Djava.library.path= -Djava.io.tmpdir="$work/tmp")

"${jvm[@]}" -cp mattegen.jar:tests.jar tessaly.mattegen.testing.BundledLibraryCheck
leftover=$(find tmp -mindepth 1)
if [[ -n "$leftover" ]]; then
  echo "FAILED: left behind after exit: $leftover"
  exit 1
fi

"${jvm[@]}" -cp classes.jar tessaly.mattegen.tools.BlurDemo --generate-sample sample.png --size 40x40
status=0
"${jvm[@]}" -cp classes.jar tessaly.mattegen.tools.BlurDemo sample.png out.png 2>err.txt || status=$?
cat err.txt
if [[ $status -ne 1 || $(wc -l <err.txt) -ne 1 ]]; then
  echo "FAILED: expected exit 1 and one line without the bundled library, got exit $status"
  exit 1
fi
for fragment in "cannot load native library 'mattegen_atistream'" "java.library.path=" \
    "/native/$platform/libmattegen_atistream.so" "no such resource" "no native libraries for any platform; looked for $platform"; do
  if ! grep -qF -- "$fragment" err.txt; then
    echo "FAILED: '$fragment' missing from the error"
    exit 1
  fi
done
echo "ok"
