// Fuzzes assemble-then-execute: any program the assembler accepts runs one
// batch over small resources under a small instruction budget, with constants
// and positions taken from the input, and must neither crash nor read outside
// its buffers (the build runs under AddressSanitizer).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "runtime/il/assembler.h"
#include "runtime/il/batch.h"
#include "runtime/il/bindings.h"
#include "runtime/il/executor.h"

namespace {

// The input is: 64 bytes of run parameters, then the program text.
constexpr size_t kParameterBytes = 64;

uint32_t word(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kParameterBytes) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + kParameterBytes), size - kParameterBytes);
  const auto assembled = brook::il::assemble(text);
  if (!assembled.ok()) return 0;
  const brook::il::Program& program = assembled.value();

  std::vector<std::array<uint32_t, 4>> cb0(program.constantCount);
  for (size_t k = 0; k < cb0.size(); ++k) {
    for (size_t c = 0; c < 4; ++c) cb0[k][c] = word(data + ((k * 4 + c) * 4) % (kParameterBytes - 3));
  }
  // Resources of a few sizes, each exactly as large as it says.
  static const std::array<uint32_t, 6 * 3> texels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  std::vector<brook::il::Resource> resources;
  uint32_t maxId = 0;
  for (const auto& r : program.resources) maxId = r.id > maxId ? r.id : maxId;
  for (uint32_t id = 0; id <= maxId && !program.resources.empty(); ++id) {
    const uint32_t width = 1 + (data[id % 8] % 6);
    const uint32_t height = 1 + (data[8 + id % 8] % 3);
    resources.push_back({texels.data(), width, height, width});
  }
  const brook::il::Bindings bindings{cb0, resources};
  if (!brook::il::checkBindings(program, bindings).ok()) return 0;

  std::array<float, brook::il::kBatch> vx, vy;
  std::array<uint32_t, brook::il::kBatch> out{};
  for (size_t i = 0; i < brook::il::kBatch; ++i) {
    // Mostly ordinary positions, sometimes the raw bits (NaN, infinities, huge).
    const uint32_t bits = word(data + (16 + i) % (kParameterBytes - 3));
    if ((bits & 0xF) == 0) {
      std::memcpy(&vx[i], &bits, sizeof bits);
      vy[i] = -vx[i];
    } else {
      vx[i] = static_cast<float>(i % 7) + 0.5f;
      vy[i] = static_cast<float>(i / 7) + 0.5f;
    }
  }
  brook::il::Executor executor;
  const size_t n = 1 + data[63] % brook::il::kBatch;
  (void)executor.runBatch(program, bindings, vx.data(), vy.data(), n, out.data(), 20000);
  return 0;
}
