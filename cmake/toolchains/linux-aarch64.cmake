# Cross-compiles the library for 64-bit Arm Linux on an x86-64 Debian machine:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-aarch64.cmake
# The compilers are Debian's cross compilers (g++-aarch64-linux-gnu). oneTBB,
# Highway, zlib and terminfo are Debian's arm64 packages installed beside the
# machine's own (multi-arch, under /usr/lib/aarch64-linux-gnu). Debian's
# arm64 LLVM cannot be installed beside the machine's, so its packages are
# unpacked into a folder of their own, MATTEGEN_AARCH64_LLVM_ROOT.
# tools/install-deps.sh sets all of this up.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(MATTEGEN_AARCH64_LLVM_ROOT /opt/mattegen/llvm-14-arm64 CACHE PATH
  "The folder that Debian's arm64 LLVM 14 packages are unpacked into")
set(LLVM_DIR ${MATTEGEN_AARCH64_LLVM_ROOT}/usr/lib/llvm-14/lib/cmake/llvm CACHE PATH "arm64 LLVM's CMake package")

# Libraries, headers and packages only of the target (multi-arch: the
# machine's root with the arm64 library folder, and the unpacked LLVM);
# programs (javac, jar, objcopy's host tools) of this machine.
set(CMAKE_FIND_ROOT_PATH / ${MATTEGEN_AARCH64_LLVM_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config (which some find modules ask) reads the arm64 packages' files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
