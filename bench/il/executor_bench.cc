// Elements per second of the batched executor on a small integer program: 12
// ALU instructions around a loop of 8 iterations (7 ALU instructions and 3
// control instructions each), about 100 executed instructions per element.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <vector>

#include <benchmark/benchmark.h>

#include "runtime/il/assembler.h"
#include "runtime/il/executor.h"

namespace {

// The seed of each element is x + 1000 * y. ftoi drops the half of the pixel centre, so position
// (5.5, 2.5) gives 5 + 2 * 1000 = 2005. r2 counts up from 0 and is tested at the head of the loop,
// so the body runs for r2 = 0..7 and the break fires at 8.
constexpr const char* kIntegerLoopProgram = R"(il_ps_2_0
dcl_literal l0, 0, 0, 0, 0
dcl_literal l1, 1, 1, 1, 1
dcl_literal l4, 8, 8, 8, 8
dcl_literal l5, 0x9E3779B1, 0x85EBCA77, 13, 19
dcl_literal l6, 0x7FFFFFFF, 1000, 0x0F0F0F0F, 7
dcl_input_position_interp(linear_noperspective) v0.xy__
dcl_output_usage(generic) o0.x___
ftoi r0.x, v0.x
ftoi r1.x, v0.y
imul r1.x, r1.x, l6.y
iadd r0.x, r0.x, r1.x
mov r2.x, l0.x
mov r3.x, r0.x
whileloop
  ige r4.x, r2.x, l4.x
  break_logicalnz r4.x
  imul r5.x, r3.x, l5.x
  iadd r5.x, r5.x, r2.x
  ishl r6.x, r5.x, l5.z
  ushr r7.x, r5.x, l5.w
  ixor r3.x, r6.x, r7.x
  iadd r3.x, r3.x, r0.x
  iadd r2.x, r2.x, l1.x
endloop
imul r3.x, r3.x, l5.y
and r8.x, r3.x, l6.x
imax r8.x, r8.x, -r8.x
umin r9.x, r3.x, l6.z
ixor r3.x, r8.x, r9.x
ishr r3.x, r3.x, l6.w
mov o0.x, r3.x
endmain
end
)";

void BM_IntegerLoop(benchmark::State& state) {
  // Assembled once, ahead of the timed loop, so the figure covers execution alone.
  const brook::il::Result<brook::il::Program> program = brook::il::assemble(kIntegerLoopProgram);
  if (!program) {
    state.SkipWithError(program.error().message().c_str());
    return;
  }
  constexpr size_t kWidth = 1024, kRows = 16;  // 256 batches per iteration
  std::vector<float> vx(kWidth * kRows), vy(kWidth * kRows);
  for (size_t k = 0; k < vx.size(); ++k) {
    // Pixel centres in row order: k = 1030 gives x = 6.5 and y = 1.5.
    vx[k] = static_cast<float>(k % kWidth) + 0.5f;
    vy[k] = static_cast<float>(k / kWidth) + 0.5f;
  }
  std::vector<uint32_t> out(vx.size());
  brook::il::Executor executor;
  for (auto _ : state) {
    const brook::il::RunStatus status = executor.run(program.value(), brook::il::Bindings{}, vx.data(), vy.data(),
                                                     vx.size(), brook::il::BatchOutput{out.data()});
    if (status != brook::il::RunStatus::Ok) state.SkipWithError("run failed");
    // Makes the output pointer escape; together with the clobber below, the stores into out count
    // as observed and cannot be dropped.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // 16384 elements per iteration; the library divides the total by the measured time.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(vx.size()));
}
BENCHMARK(BM_IntegerLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
