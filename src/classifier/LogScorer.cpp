#include "classifier/LogScorer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>

#include "classifier/LaneSearch.h"

namespace brindle::classifier {

LogScorer::LogScorer(std::vector<const TokenDistributionImpl*> classes) : _classes(std::move(classes)) {}

std::vector<double> LogScorer::score(const TokenDistributionImpl& message) const {
    const std::size_t n = _classes.size();
    std::vector<double> scores(n, 0.0);
    // log10(p) of the small counts that most tokens have, per class, computed once by the very same
    // expression as for any other count: the same values, without a logarithm per token and class.
    constexpr std::uint32_t kTabled = 64;
    std::vector<double> totals(n), denominators(n), logs(n * kTabled);
    for (std::size_t i = 0; i < n; ++i) {
        totals[i] = _classes[i]->getTotalCount();
        denominators[i] = totals[i] + 0.0001 * _classes[i]->getDistinctCount();
        for (std::uint32_t c = 0; c < kTabled; ++c) {
            logs[i * kTabled + c] =
                std::log10(totals[i] > 0 ? (0.01 * c + 0.0001) / denominators[i] : 0.0001);
        }
    }
    // All of the message's tokens are looked up in a class at once (LaneSearch), then
    // scored in iteration order, so the sums come out the same as token by token.
    std::vector<std::string_view> tokens;
    std::vector<std::uint32_t> occurrences;
    message.forEach([&](std::string_view token, std::uint32_t m) {
        if (m != 0) {
            tokens.push_back(token);
            occurrences.push_back(m);
        }
        return true;
    });
    const std::size_t m = tokens.size();
    std::vector<const MemoryLane*> lanes(m);
    std::vector<std::uint32_t> counts(n * m);
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<MemoryLane>& classLanes = _classes[i]->lanes();
        for (std::size_t t = 0; t < m; ++t) {
            // A token longer than a class's maximum cannot be in it.
            lanes[t] = tokens[t].size() < classLanes.size() ? &classLanes[tokens[t].size()] : nullptr;
        }
        LaneSearch::getCounts(lanes.data(), tokens.data(), m, counts.data() + i * m);
    }
    for (std::size_t t = 0; t < m; ++t) {
        bool known = false;
        for (std::size_t i = 0; i < n; ++i) {
            known = known || counts[i * m + t] > 0;
        }
        if (!known) {
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t c = counts[i * m + t];
            const double logP =
                c < kTabled ? logs[i * kTabled + c]
                            : std::log10(totals[i] > 0 ? (0.01 * c + 0.0001) / denominators[i] : 0.0001);
            scores[i] += logP * occurrences[t];
        }
    }
    return scores;
}

}  // namespace brindle::classifier
