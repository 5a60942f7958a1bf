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

    /// A token's search key: its prefix (MemoryLane::prefixOf) and hash (MemoryLane::hashOf). Both
    /// depend on the token alone, so tokens looked up in several classes are keyed once for all.
    struct Key {
        std::uint64_t prefix;
        std::uint64_t hash;
    };
    static Key keyOf(std::string_view token) {
        const std::uint64_t prefix = MemoryLane::prefixOf(token);
        return {prefix, MemoryLane::hashOf(token, prefix)};
    }

    /// As above, with keys[j] = keyOf(tokens[j]) given.
    static void getCounts(const MemoryLane* const* lanes, const std::string_view* tokens, const Key* keys,
                          std::size_t count, std::uint32_t* counts);
};

}  // namespace brindle::classifier
