// The instruction budget: the one rule the executor, the compiler and the
// OpenCL translator count by, so that every engine reports
// RunStatus::BudgetExceeded for the same runs.
//
// Each instruction counts toward every element active for it, so an element
// is charged for exactly the instructions of its own path through the
// structured code. Where that path differs from the text: an element that
// takes the then-branch is charged for the `else` but not the `endif`, one
// that takes the else-branch for the `endif`; an element that breaks out of
// a loop is charged for neither the rest of the body nor the `endloop`. A
// run is over budget when some element's count exceeds the budget.
//
// The mask changes only at control instructions, so an engine counts the
// instructions since the last one as one number and adds it to the lanes
// active for them just before a control instruction that may change the
// mask (the structured form, structure.h, holds those numbers). Counts only
// grow, so comparing them wherever a runaway loop must pass (each back edge)
// and at endmain gives the same outcome as comparing after every
// instruction.
#pragma once

#include <cstdint>

namespace brook::il {

inline constexpr bool overBudget(uint64_t executed, uint64_t budget) { return executed > budget; }

// Engines that count in 32 bits compare at every back edge and at endmain,
// between which a count within the budget grows by less than twice the
// expanded program (structure.h); budgets up to this bound cannot wrap.
inline constexpr uint64_t largestBudgetCountedIn32Bits(uint32_t expandedInstructions) {
  return UINT32_MAX - 2 * uint64_t{expandedInstructions};
}

}  // namespace brook::il
