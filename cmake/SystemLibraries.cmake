# The shared libraries that the jar's native library may take from the
# machine it runs on: glibc's own and the GCC runtime, which every glibc-based
# Linux with a Java runtime has, and the platform's dynamic loader. Anything
# else it needs travels in the jar beside it.
# MATTEGEN_SYSTEM_LIBRARIES_<platform>, for each platform the jar carries.
set(_mattegen_runtime_libraries
  libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 librt.so.1 libgcc_s.so.1 libstdc++.so.6)
set(MATTEGEN_SYSTEM_LIBRARIES_linux-x86_64 ld-linux-x86-64.so.2 ${_mattegen_runtime_libraries})
set(MATTEGEN_SYSTEM_LIBRARIES_linux-aarch64 ld-linux-aarch64.so.1 ${_mattegen_runtime_libraries})
