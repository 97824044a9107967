#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build and the tests need;
# with --bench also the benchmarks' peers and plotting. With --native-only it
# leaves out the cross toolchain for the jar's linux-aarch64 natives (the jar
# then carries this machine's platform only). Safe to run again; needs root
# (or sudo).
set -euo pipefail
bench=0
cross=1
for arg in "$@"; do
  case $arg in
    --bench) bench=1 ;;
    --native-only) cross=0 ;;
    *) echo "usage: tools/install-deps.sh [--bench] [--native-only]" >&2; exit 2 ;;
  esac
done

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

if [ "$bench" = 1 ]; then
  packages+=(
    libopencv-dev          # a peer the benchmarks compare with
    python3-matplotlib     # the performance plot
  )
fi

# The jar's linux-aarch64 natives, cross-compiled on x86-64: Debian's cross
# compiler, and the arm64 packages of the libraries beside the machine's own
# (multi-arch). Debian's arm64 LLVM cannot be installed beside the machine's,
# so its packages are unpacked into a folder of their own (below).
llvm_arm64_root=/opt/mattegen/llvm-14-arm64  # MATTEGEN_AARCH64_LLVM_ROOT's default
if [ "$cross" = 1 ] && [ "$(dpkg --print-architecture)" != amd64 ]; then cross=0; fi
if [ "$cross" = 1 ]; then
  packages+=(
    g++-aarch64-linux-gnu    # the cross compiler
    libtbb-dev:arm64 libhwy-dev:arm64 zlib1g-dev:arm64 libncurses-dev:arm64 # what the library links, for arm64
    libgtest-dev:arm64       # the IL compiler's tests, which run on arm64 under emulation
    qemu-user-static         # runs the arm64 Java runtime that tests the jar's arm64 natives
  )
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
if [ "$cross" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${sudo[@]}" dpkg --add-architecture arm64
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# arm64 LLVM 14, the same version as the machine's: the component archives,
# their CMake package and what that package checks is there.
if [ "$cross" = 1 ]; then
  version=$(dpkg-query -W -f='${Version}' llvm-14-dev)
  if [ "$(cat "$llvm_arm64_root/.version" 2>/dev/null)" != "$version" ]; then
    download=$(mktemp -d)
    (cd "$download" && "${sudo[@]}" apt-get download -qq -o APT::Sandbox::User=root \
      "llvm-14-dev:arm64=$version" "libllvm14:arm64=$version" "llvm-14-linker-tools:arm64=$version")
    "${sudo[@]}" rm -rf "$llvm_arm64_root.new"
    "${sudo[@]}" mkdir -p "$llvm_arm64_root.new"
    for deb in "$download"/*.deb; do "${sudo[@]}" dpkg-deb -x "$deb" "$llvm_arm64_root.new"; done
    echo "$version" | "${sudo[@]}" tee "$llvm_arm64_root.new/.version" >/dev/null
    "${sudo[@]}" rm -rf "$llvm_arm64_root"
    "${sudo[@]}" mv "$llvm_arm64_root.new" "$llvm_arm64_root"
    rm -rf "$download"
  fi
fi
