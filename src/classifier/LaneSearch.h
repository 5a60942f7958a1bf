#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "classifier/MemoryLane.h"

namespace brindle::classifier {

/// Looks up many tokens at once, each in its own lane: the lookups of classification.
///
/// Class lanes are megabytes of records, far more than the cache, and the outcome of each probe of a
/// binary search is a coin toss for the branch predictor. So the searches of a batch advance one level
/// per round side by side, each prefetching the record it probes next, and take their step by
/// arithmetic instead of a branch: the cache misses of different tokens overlap and no probe is
/// mispredicted. Stateless.
class LaneSearch {
  public:
    /// counts[j] = the count of tokens[j] in lanes[j] (0 when lanes[j] is null or lacks the token).
    static void getCounts(const MemoryLane* const* lanes, const std::string_view* tokens, std::size_t count,
                          std::uint32_t* counts);
};

}  // namespace brindle::classifier
