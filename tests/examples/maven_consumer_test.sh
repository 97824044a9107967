#!/usr/bin/env bash
# The README's Maven section, run as written: its install-file line puts this
# build's jar into a Maven repository of the test's own, and the consumer
# project under examples/, whose dependency block must be the README's, builds
# against it with everything else from Maven Central. The consumer's fill of
# the sample has the demo's pixels.
# Usage: maven_consumer_test.sh MVN JAVA README MATTEGEN_JAR MATTEGEN_POM EXAMPLE_DIR REPOSITORY VERSION
set -euo pipefail
mvn=$1 java=$2 version=$8
readme=$(realpath "$3") jar=$(realpath "$4") pom=$(realpath "$5") example=$(realpath "$6") repository=$(realpath -m "$7")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/maven_central.sh"
require_maven_central "$java"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
export MAVEN_OPTS="-Dmaven.repo.local=$repository"
mvn_quiet=("$mvn" -B -q --no-transfer-progress)

# The install line, word for word, from where the README expects the build.
install_line=$(grep -m1 '^mvn install:install-file -Dfile=build/java/mattegen.jar' "$readme") \
  || fail "README.md has no 'mvn install:install-file -Dfile=build/java/mattegen.jar ...' line"
mkdir -p "$work/project/build/java"
cp "$jar" "$pom" "$work/project/build/java/"
(cd "$work/project" && eval "${install_line/#mvn/${mvn_quiet[*]}}") || fail "the README's install line failed: $install_line"
installed=$repository/tessaly/mattegen/mattegen/$version/mattegen-$version.jar
cmp -s "$jar" "$installed" || fail "$installed is not the jar this build made"

# The README's dependency block is the one the consumer uses.
block() { sed -n '/<dependency>/,/<\/dependency>/p' "$1" | tr -d ' \n'; }
readme_block=$(sed -n '/^```xml/,/^```/p' "$readme" | block /dev/stdin)
[[ -n $readme_block ]] || fail "README.md has no <dependency> block"
[[ $readme_block == *"<version>$version</version>"* ]] || fail "the README's dependency is not version $version: $readme_block"
[[ $(block "$example/pom.xml") == "$readme_block" ]] || fail "examples/maven-consumer/pom.xml does not use the README's dependency block"

cp -r "$example" "$work/consumer"
cd "$work/consumer"
"${mvn_quiet[@]}" package || fail "mvn package of the consumer failed"
"${mvn_quiet[@]}" dependency:build-classpath -Dmdep.outputFile=classpath.txt
[[ $(cat classpath.txt) == "$installed" ]] || fail "the consumer's class path is not the installed jar alone: $(cat classpath.txt)"

jvm=("$java" -Xcheck:jni -XX:-UsePerfData -Djava.library.path= -Djava.awt.headless=true)
"${jvm[@]}" -jar "$jar" --generate-sample sample.png >/dev/null
"${jvm[@]}" -jar "$jar" sample.png demo.png --radius 12 >/dev/null
"${jvm[@]}" -cp "target/mattegen-consumer-0.1.0.jar:$(cat classpath.txt)" tessaly.mattegen.examples.consumer.FillImage \
  sample.png consumer.png 12
"$java" "$here/SamePixels.java" demo.png consumer.png || fail "the consumer's output differs from the demo's"
echo "ok: the README's Maven section builds and runs"
