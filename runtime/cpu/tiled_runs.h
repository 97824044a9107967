// Two runs on the "cpu" backend together, tile by tile: a producer and the
// consumer that reads its output stream. Each tile of the consumer's domain
// is computed on one thread right after the producer's elements it reads,
// which go to a buffer of a few rows that stays in cache instead of to the
// producer's output stream: the intermediate never travels to memory and
// back. Producer elements that neighbouring tiles both read (the footprint's
// margins) are computed by each.
#pragma once

#include <cstdint>

#include "runtime/cpu/cpu_kernel_context.h"
#include "runtime/footprint.h"
#include "runtime/run_plan.h"

namespace brook {

// Whether the pair can run so, with the consumer storing into
// `consumerBase` (null: its output stream): the producer's output is a
// two-dimensional gather stream of the consumer; neither run reads a stream
// it writes; the consumer's output is not the producer's, nor, when it is
// stored into the stream, one the producer reads; the rows that
// `footprint` names lie inside the producer's output; and a band of them
// fits the buffer.
bool tiledRunFits(const RunPlan& producer, const RunPlan& consumer, const Footprint& footprint,
                  const uint32_t* consumerBase);

// Computes every element of both domains, except the producer's elements
// that the consumer does not read; the producer's output stream is not
// written. Each buffer row the consumer reads holds the producer's words
// in the producer's domain and the stream's own words elsewhere, in the
// columns `footprint` names. Returns when both are done.
void runTiledOnCpu(CpuRangeWorker producerWorker, const RunPlan& producer, CpuRangeWorker consumerWorker,
                   const RunPlan& consumer, const Footprint& footprint, uint32_t* consumerBase);

}  // namespace brook
