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
    std::vector<double> totals(n), denominators(n);
    for (std::size_t i = 0; i < n; ++i) {
        totals[i] = _classes[i]->getTotalCount();
        denominators[i] = totals[i] + 0.0001 * _classes[i]->getDistinctCount();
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
    std::vector<const MemoryLane*> lanes(tokens.size());
    std::vector<std::vector<std::uint32_t>> counts(n, std::vector<std::uint32_t>(tokens.size()));
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<MemoryLane>& classLanes = _classes[i]->lanes();
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            // A token longer than a class's maximum cannot be in it.
            lanes[t] = tokens[t].size() < classLanes.size() ? &classLanes[tokens[t].size()] : nullptr;
        }
        LaneSearch::getCounts(lanes.data(), tokens.data(), tokens.size(), counts[i].data());
    }
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        bool known = false;
        for (std::size_t i = 0; i < n; ++i) {
            known = known || counts[i][t] > 0;
        }
        if (!known) {
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const double p = totals[i] > 0 ? (0.01 * counts[i][t] + 0.0001) / denominators[i] : 0.0001;
            scores[i] += std::log10(p) * occurrences[t];
        }
    }
    return scores;
}

}  // namespace brindle::classifier
