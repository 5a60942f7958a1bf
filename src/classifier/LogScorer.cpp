#include "classifier/LogScorer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>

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
    std::vector<std::uint32_t> counts(n);
    std::vector<std::size_t> cursors(n);
    std::string_view previous;
    const std::vector<MemoryLane>& lanes = message.lanes();
    for (std::size_t length = 0; length < lanes.size(); ++length) {
        // Within a lane the message's tokens mostly come in ascending order (a parsed message is
        // compacted): each class lane is then searched onwards from the previous token's place.
        std::fill(cursors.begin(), cursors.end(), 0);
        previous = {};
        lanes[length].forEach([&](std::string_view token, std::uint32_t m) {
            if (m == 0) {
                return true;
            }
            if (token < previous) {
                std::fill(cursors.begin(), cursors.end(), 0);
            }
            previous = token;
            bool known = false;
            for (std::size_t i = 0; i < n; ++i) {
                // A token longer than a class's maximum cannot be in it.
                const auto& classLanes = _classes[i]->lanes();
                counts[i] =
                    length < classLanes.size() ? classLanes[length].getCountFrom(token, cursors[i]) : 0;
                known = known || counts[i] > 0;
            }
            if (!known) {
                return true;
            }
            for (std::size_t i = 0; i < n; ++i) {
                const double p = totals[i] > 0 ? (0.01 * counts[i] + 0.0001) / denominators[i] : 0.0001;
                scores[i] += std::log10(p) * m;
            }
            return true;
        });
    }
    return scores;
}

}  // namespace brindle::classifier
