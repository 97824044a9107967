#!/usr/bin/env bash
# What the demo and StreamSettings say about wrong settings, each row in a
# fresh JVM (the runtime reads its settings once per process): an error names
# the setting as it was given (the property, or the variable when only that
# is set) and fails the run with code 7; a setting that has no effect is one
# warning line and the run goes on; the closing line (describe()) shows both.
# Usage: settings_messages_test.sh JAVA MATTEGEN_JAR
set -euo pipefail
java=$1
jar=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# (C1 only: each JVM fills one small image, so the rest of the compilers would only cost time.)
jvm=("$java" -Xcheck:jni -XX:-UsePerfData -XX:TieredStopAtLevel=1)
"${jvm[@]}" -jar "$jar" --generate-sample s.png --size 40x32 >/dev/null

failed=0
# row EXIT 'ERR FRAGMENT' 'OUT FRAGMENT' ENV... -- ARGS...: ERR lines other than
# JNI check output are the fragment's one line ("" for none).
row() {
  local exit=$1 err_fragment=$2 out_fragment=$3
  shift 3
  local env=()
  while [[ $1 != -- ]]; do env+=("$1"); shift; done
  shift
  local status=0
  env "${env[@]}" "${jvm[@]}" "$@" -jar "$jar" s.png out.png >out.txt 2>all-err.txt </dev/null || status=$?
  rm -f out.png
  # A busy machine may make the run take over a second: its progress lines are no message.
  grep -vE '^mattegen-demo: .*, [0-9]+ s$' all-err.txt >err.txt || true
  local lines
  lines=$(grep -c . err.txt || true)
  if [[ $status -ne $exit ]] \
      || { [[ -n $err_fragment ]] && { [[ $lines -ne 1 ]] || ! grep -qF -- "$err_fragment" err.txt; }; } \
      || { [[ -z $err_fragment ]] && [[ $lines -ne 0 ]]; } \
      || { [[ -n $out_fragment ]] && ! grep -qF -- "$out_fragment" out.txt; }; then
    echo "FAILED: ${env[*]} $* (exit $status, expected $exit)"
    echo "  expected on stderr: '$err_fragment', on stdout: '$out_fragment'"
    sed 's/^/  stderr: /' err.txt
    sed 's/^/  stdout: /' out.txt
    failed=1
  fi
}
row 1 'failed with code 7 at check 49 (.\atiGaussianBlur.cc): Kernel Run : unknown backend "gpu" in brook.backend; use "cpu" or "cal"' \
  "" BROOK_BACKEND=cpu -- -Dbrook.backend=gpu
row 1 'unknown backend "gpu" in BROOK_BACKEND; use' "" BROOK_BACKEND=gpu --
row 1 'unknown value "2" in brook.cal.jit; use "0" or "1"' "" -- -Dbrook.backend=cal -Dbrook.cal.jit=2
row 1 'unknown value "yes" in BROOK_CAL_JIT; use "0" or "1"' "" BROOK_BACKEND=cal BROOK_CAL_JIT=yes --
row 1 'brook.maxRowLength is not a positive integer: "12x"' "" -- -Dbrook.backend=cal -Dbrook.maxRowLength=12x
row 1 'unknown device "bogus" in BROOK_CAL_DEVICE; use' "" BROOK_BACKEND=cal BROOK_CAL_DEVICE=bogus --
# With the cpu backend the cal backend's settings are unused: a warning, and the run goes on.
row 0 'mattegen-demo: warning: brook.cal.device is "opencl", which only backend cal uses; this runtime runs backend cpu' \
  'ran on backend cpu [warning: brook.cal.device is "opencl"' -- -Dbrook.cal.device=opencl
row 0 'mattegen-demo: warning: unknown device "bogus" in brook.cal.device; use "auto", "opencl", "compiled" or "interpreter" (backend cpu does not use it)' \
  'ran on backend cpu [warning: unknown device "bogus" in brook.cal.device' -- -Dbrook.cal.device=bogus
row 0 'mattegen-demo: warning: unknown value "2" in BROOK_CAL_JIT; use "0" or "1" (backend cpu does not use it)' \
  'ran on backend cpu [warning: unknown value "2" in BROOK_CAL_JIT' BROOK_CAL_JIT=2 --
row 0 "" 'ran on backend cpu' BROOK_CAL_JIT=1 --
# The demo's own --device with the cpu backend names the option, once.
status=0
"${jvm[@]}" -jar "$jar" s.png out.png --device opencl --quiet >out.txt 2>err.txt || status=$?
if [[ $status -ne 0 || $(grep -c . err.txt) -ne 1 ]] \
    || ! grep -qxF 'mattegen-demo: warning: --device opencl has no effect: the backend is cpu (--device applies to --backend cal)' err.txt; then
  echo "FAILED: --device opencl on the cpu backend (exit $status)"; cat err.txt; failed=1
fi
[[ $failed -eq 0 ]] || exit 1
echo "settings errors and warnings: ok"
