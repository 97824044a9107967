#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root and runs the
# installed demo launcher from there: the jar, the library and the launcher
# must work from their installed places.
# Usage: deb_install_test.sh BUILD_DIR CPACK
set -euo pipefail
trap 'echo "FAILED at line $LINENO: $BASH_COMMAND"' ERR
build=$1
cpack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! (cd "$build" && "$cpack" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"; echo "FAILED: cpack"; exit 1
fi
deb=$(ls "$work"/package/*.deb)
info=$(dpkg-deb --info "$deb")
[[ $info == *'Package: mattegen-atistream'* ]] || { echo "FAILED: not the mattegen-atistream package"; exit 1; }
dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/mattegen-demo usr/share/java/mattegen.jar usr/share/java/mattegen.pom \
         usr/lib/jni/libmattegen_atistream.so \
         usr/include/mattegen_atistream/tessaly_mattegen_filters_SingleSource765KeyFilter.h; do
  [[ -e "$work/root/$f" ]] || { echo "FAILED: $f is not in the package"; exit 1; }
done
# The library is shipped without its debug sections.
if readelf -S "$work/root/usr/lib/jni/libmattegen_atistream.so" | grep -q '\.debug_'; then
  echo "FAILED: the packaged library still carries debug sections"; exit 1
fi
# The pom beside the jar names its Maven coordinates, with the package's version.
version=$(sed -n 's/^ *Version: //p' <<<"$info" | tr -d ' ')
pom=$(tr -d ' \n' <"$work/root/usr/share/java/mattegen.pom")
for element in "<groupId>tessaly.mattegen</groupId>" "<artifactId>mattegen</artifactId>" "<version>$version</version>"; do
  [[ $pom == *"$element"* ]] || { echo "FAILED: mattegen.pom lacks $element"; exit 1; }
done

cd "$work"
unset MATTEGEN_JAR
demo="$work/root/usr/bin/mattegen-demo"
MATTEGEN_JAVA_OPTS="-Xcheck:jni -Djava.library.path=$work/root/usr/lib/jni" "$demo" --generate-sample sample.png --size 96x64
MATTEGEN_JAVA_OPTS="-Xcheck:jni -Djava.library.path=$work/root/usr/lib/jni" "$demo" sample.png filled.png --radius 4
[[ -s filled.png ]] || { echo "FAILED: the installed demo wrote nothing"; exit 1; }
echo "ok: $(basename "$deb") installs and runs"
