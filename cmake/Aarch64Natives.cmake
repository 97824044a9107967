# The jar's linux-aarch64 natives, cross-compiled in a build of their own
# (<build>/aarch64, with cmake/toolchains/linux-aarch64.cmake) that stages the
# shipped library as this build stages its own, and makes the IL compiler's
# tests for arm64, which the emulated test runs. That build runs on every
# build of this one; its make finds nothing to do when no source changed.
#
# MATTEGEN_AARCH64: AUTO builds them when the cross toolchain is installed
# (tools/install-deps.sh installs it) and says so when it is not; ON requires
# it; OFF leaves them out. When they are built, sets MATTEGEN_AARCH64_BINARY_DIR
# (the cross build), MATTEGEN_AARCH64_STAGE (the staged folder
# native/linux-aarch64 lies in), MATTEGEN_AARCH64_JIT_TESTS and the target
# mattegen_aarch64_natives.
set(MATTEGEN_AARCH64 AUTO CACHE STRING "Also cross-compile the linux-aarch64 natives for the jar: AUTO, ON or OFF")
set_property(CACHE MATTEGEN_AARCH64 PROPERTY STRINGS AUTO ON OFF)
set(MATTEGEN_AARCH64_LLVM_ROOT /opt/mattegen/llvm-14-arm64 CACHE PATH
  "The folder that Debian's arm64 LLVM 14 packages are unpacked into")
set(MATTEGEN_AARCH64_BINARY_DIR "")
set(MATTEGEN_AARCH64_STAGE "")
set(MATTEGEN_AARCH64_JIT_TESTS "")

# (The cross build itself, which this module starts, makes no second one.)
if(CMAKE_CROSSCOMPILING AND NOT MATTEGEN_AARCH64)
  return()
endif()
# Builds that do not ship (sanitized ones) and builds that are themselves for
# another processor make no second platform.
set(_why_not "")
if(NOT MATTEGEN_AARCH64)
  set(_why_not "MATTEGEN_AARCH64 is OFF")
elseif(CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
  set(_why_not "this build is not for x86-64")
elseif(MATTEGEN_SANITIZE OR MATTEGEN_THREAD_SANITIZER)
  set(_why_not "sanitized builds do not ship")
else()
  find_program(MATTEGEN_AARCH64_CXX aarch64-linux-gnu-g++)
  # What the arm64 build takes from the arm64 packages.
  set(_needed
    "${MATTEGEN_AARCH64_LLVM_ROOT}/usr/lib/llvm-14/lib/cmake/llvm/LLVMConfig.cmake"
    /usr/lib/aarch64-linux-gnu/cmake/TBB/TBBConfig.cmake
    /usr/lib/aarch64-linux-gnu/cmake/hwy/hwy-config.cmake
    /usr/lib/aarch64-linux-gnu/libz.a
    /usr/lib/aarch64-linux-gnu/libtinfo.so
    /usr/lib/aarch64-linux-gnu/cmake/GTest/GTestConfig.cmake)
  if(NOT MATTEGEN_AARCH64_CXX)
    set(_why_not "no cross compiler aarch64-linux-gnu-g++")
  endif()
  foreach(_file ${_needed})
    if(NOT _why_not AND NOT EXISTS ${_file})
      set(_why_not "no ${_file}")
    endif()
  endforeach()
endif()

if(_why_not)
  if(MATTEGEN_AARCH64 STREQUAL "ON")
    message(FATAL_ERROR "linux-aarch64 natives: cannot be built: ${_why_not} (tools/install-deps.sh installs the cross toolchain)")
  endif()
  message(STATUS "linux-aarch64 natives: not built, ${_why_not}; the jar carries no linux-aarch64 natives")
  return()
endif()

message(STATUS "linux-aarch64 natives: cross-compiled with ${MATTEGEN_AARCH64_CXX} in ${PROJECT_BINARY_DIR}/aarch64")
set(_binary ${PROJECT_BINARY_DIR}/aarch64)
set(MATTEGEN_AARCH64_BINARY_DIR ${_binary})
set(MATTEGEN_AARCH64_STAGE ${_binary}/java/bundle-stage)
set(MATTEGEN_AARCH64_JIT_TESTS ${_binary}/tests/il/il_jit_tests)
set(_cross_args
  -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/linux-aarch64.cmake
  -DMATTEGEN_AARCH64_LLVM_ROOT=${MATTEGEN_AARCH64_LLVM_ROOT}
  -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
  -DMATTEGEN_LINE_TABLES_ONLY=${MATTEGEN_LINE_TABLES_ONLY}
  -DMATTEGEN_WERROR=${MATTEGEN_WERROR}
  -DMATTEGEN_BUILD_TESTS=ON -DMATTEGEN_BUILD_BENCH=OFF -DMATTEGEN_SANITIZER_SUBBUILD=OFF -DMATTEGEN_AARCH64=OFF)
if(DEFINED CACHE{MATTEGEN_CAL_JIT})
  list(APPEND _cross_args -DMATTEGEN_CAL_JIT=${MATTEGEN_CAL_JIT})
endif()
# Under make the cross build shares this build's job slots.
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(_cross_build $(MAKE) mattegen_native_stage il_jit_tests)
else()
  set(_cross_build ${CMAKE_COMMAND} --build ${_binary} --target mattegen_native_stage il_jit_tests)
endif()
include(ExternalProject)
ExternalProject_Add(mattegen_aarch64_natives
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${_binary}
  CMAKE_ARGS ${_cross_args}
  BUILD_COMMAND ${_cross_build}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${MATTEGEN_AARCH64_STAGE}/native/linux-aarch64/libmattegen_atistream.so ${MATTEGEN_AARCH64_JIT_TESTS}
  INSTALL_COMMAND "")
