#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build and the tests need;
# with --bench also the benchmarks' peers and plotting. Safe to run again;
# needs root (or sudo).
set -euo pipefail

packages=(
  g++ cmake make           # the C++20 build
  default-jdk-headless     # javac for the jar, JNI headers, the JVM for the tests
  junit5                   # JUnit 5 and its console launcher
  libgtest-dev             # C++ tests
  libbenchmark-dev         # benchmarks
  libtbb-dev               # the runtime's worker pool
  libhwy-dev               # SIMD with run-time dispatch in the CPU forms of the kernels
  clang libclang-rt-14-dev # libFuzzer for the IL engine's fuzz targets
  llvm-14-dev              # the "cal" backend compiles pass programs to native code
  zlib1g-dev               # zlib's archive, linked into the library with LLVM's
  opencl-headers ocl-icd-opencl-dev # OpenCL C API declarations for the "cal" backend's device runner
  pocl-opencl-icd          # an OpenCL device on any machine, so the device runner is tested in CI
  maven                    # builds the examples/ projects (and resolves Spark) as their users do
)

if [ "${1:-}" = "--bench" ]; then
  packages+=(
    libopencv-dev          # a peer the benchmarks compare with
    python3-matplotlib     # the performance plot
  )
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
