#pragma once

// Test helper: the tests of this folder replace the global operator new (FailingAllocation.cpp) so
// that an operation can be run out of memory at every allocation in turn.

namespace brindle::classifier::testing {

/// After `count` more successful allocations, every operator new throws std::bad_alloc; negative: never.
void failAllocationAfter(long count);

}  // namespace brindle::classifier::testing
