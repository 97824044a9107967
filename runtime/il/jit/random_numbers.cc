// LLVM's support library draws random seeds with arc4random, which glibc has
// only since 2.36; everything else in the library runs on glibc 2.34. This
// definition, hidden inside the library, takes LLVM's calls instead and reads
// the kernel's random source directly, so the library needs no newer glibc for
// a handful of seeds.
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace {

bool readKernelRandom(void* out, size_t size) {
  for (;;) {
    const ssize_t got = getrandom(out, size, 0);
    if (got == static_cast<ssize_t>(size)) return true;
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  // Kernels before 3.17 have no getrandom; the device has the same source.
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = read(fd, out, size) == static_cast<ssize_t>(size);
  close(fd);
  return ok;
}

}  // namespace

extern "C" uint32_t arc4random() {
  uint32_t value = 0;
  if (readKernelRandom(&value, sizeof value)) return value;
  // No random source at all (a sandbox without /dev): LLVM only seeds
  // non-cryptographic choices with this, so a clock reading serves.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<uint32_t>(now) ^ static_cast<uint32_t>(static_cast<uint64_t>(now) >> 32);
}
