# The shared libraries that the jar's native library may take from the
# machine it runs on: glibc's own and the GCC runtime, which every glibc-based
# x86-64 Linux with a Java runtime has. Anything else it needs travels in the
# jar beside it.
set(MATTEGEN_SYSTEM_LIBRARIES
  ld-linux-x86-64.so.2 libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 librt.so.1
  libgcc_s.so.1 libstdc++.so.6)
