#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "classifier/KeyedToken.h"
#include "classifier/MemoryLane.h"

namespace brindle::classifier {

/// Looks up many tokens at once: the lookups of classification.
///
/// Class lanes are megabytes of records, far more than the cache. So the lookups of a batch advance side
/// by side, each prefetching what it reads next: in an indexed lane the slots of the whole batch, then
/// the records they name, then the comparisons, so that the cache misses of different tokens overlap. A
/// small lane (no index) is searched by halves, every search of the batch one level per round, each
/// step taken by arithmetic instead of a branch (its outcome is a coin toss for the branch predictor).
/// Stateless.
class LaneSearch {
  public:
    /// counts[j] = the count of tokens[j] in the lane of its length among `lanes` (0 when there is no
    /// such lane or it lacks the token). The tokens come grouped by length, as a message's do: each
    /// group is looked up in its one lane.
    static void getCounts(const std::vector<MemoryLane>& lanes, const KeyedToken* tokens, std::size_t count,
                          std::uint32_t* counts);

    /// The same for tokens that all have `lane`'s length (the caller has checked it).
    static void getCounts(const MemoryLane& lane, const KeyedToken* tokens, std::size_t count,
                          std::uint32_t* counts);

  private:
    static void _probe(const MemoryLane& lane, const KeyedToken* tokens, std::size_t count,
                       std::uint32_t* counts);
    static void _searchByHalves(const MemoryLane& lane, const KeyedToken* tokens, std::size_t count,
                                std::uint32_t* counts);
    /// A token's count in the lane's recent map (0 when absent): for the tokens its records lack.
    static std::uint32_t _recentCount(const MemoryLane& lane, const KeyedToken& token) {
        if (lane._recent.empty()) {
            return 0;
        }
        const auto it = lane._recent.find(token.token);
        return it != lane._recent.end() ? it->second : 0;
    }
};

}  // namespace brindle::classifier
