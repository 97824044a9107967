#!/usr/bin/env bash
# Settings from the command line and from system properties in fresh JVMs:
# java -jar with --backend cal --device opencl runs on the OpenCL device, and
# -D properties win over the environment variables; the demo's last line says
# what each pass ran on (in the kernel form forced, when it is), and every way
# gives the same picture.
# Usage: jar_device_option_test.sh JAVA MATTEGEN_JAR
set -euo pipefail
java=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
jvm=("$java" -Xcheck:jni -XX:-UsePerfData)

expect() {  # expect FILE FRAGMENT
  if ! grep -qF -- "$2" "$1"; then
    echo "FAILED: '$2' missing from:"
    cat "$1"
    exit 1
  fi
}

"${jvm[@]}" -jar "$2" --generate-sample s.png --size 48x40 >/dev/null
"${jvm[@]}" -jar "$2" --backend cal --device opencl s.png opencl.png >out.txt
expect out.txt "set to backend cal, OpenCL device"
expect out.txt "_tech0_pass0 on OpenCL device"
BROOK_BACKEND=cpu BROOK_CAL_DEVICE=opencl "${jvm[@]}" -Dbrook.backend=cal -Dbrook.cal.device=interpreter \
  -jar "$2" s.png interpreter.png >out.txt
expect out.txt "set to backend cal, IL interpreter"
expect out.txt "_tech0_pass0 on the IL interpreter (1 run)"
# The kernel form, forced by its property: the element form runs on pocl's
# CPU device too; a form the runtime does not know fails the call, naming
# the property.
"${jvm[@]}" -Dbrook.cal.kernelForm=element -jar "$2" --backend cal --device opencl s.png elements.png >out.txt
expect out.txt ", element form"
expect out.txt "_tech0_pass0 on OpenCL device"
expect out.txt "in the element form (1 run)"
if "${jvm[@]}" -Dbrook.cal.kernelForm=wide -jar "$2" --backend cal s.png wide.png >out.txt 2>err.txt; then
  echo "FAILED: an unknown kernel form was accepted"
  exit 1
fi
expect err.txt 'code 7 at check 49'
expect err.txt 'unknown kernel form "wide" in brook.cal.kernelForm; use "auto", "element" or "lanes"'
"${jvm[@]}" -jar "$2" --backend cpu s.png cpu.png >out.txt
expect out.txt "ran on backend cpu"
cmp opencl.png interpreter.png
cmp opencl.png elements.png
cmp opencl.png cpu.png
echo "settings from options and properties: ok"
