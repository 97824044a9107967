// A test build's global operator new that counts allocations and can be told
// to fail the N-th one from now, the way a machine out of memory would.
#pragma once

#include <cstdint>

namespace reliability {

// Makes allocation number `n` (1 = the next one) made by the calling thread
// throw std::bad_alloc; 0 disarms. Only that one allocation fails.
void failAllocation(uint64_t n);
// Allocations made since the process started, and those not yet freed.
uint64_t allocationCount();
int64_t liveAllocations();

}  // namespace reliability
