#include "classifier/LogScorer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include "classifier/LaneSearch.h"

namespace brindle::classifier {
namespace {

// Counts below this have their logarithm kept (8 bytes each, per class): nearly every count a message
// meets.
constexpr std::uint32_t kTabled = 4096;

/// log10(p) per count for one class state (total and distinct count): computed at a count's first
/// need by the very same expression as for any count past the table, and kept. The values depend on
/// nothing but the two counts, so a table serves every distribution in that state, in every call.
class LogTable {
  public:
    LogTable(double total, double distinct)
        : _total(total),
          _distinct(distinct),
          _denominator(total + 0.0001 * distinct),
          _logs(kTabled, std::numeric_limits<double>::quiet_NaN()) {}

    bool isFor(double total, double distinct) const { return _total == total && _distinct == distinct; }

    double at(std::uint32_t c) {
        if (c >= kTabled) {
            return compute(c);
        }
        double& log = _logs[c];
        if (std::isnan(log)) {
            log = compute(c);
        }
        return log;
    }

  private:
    double compute(std::uint32_t c) const {
        return std::log10(_total > 0 ? (0.01 * c + 0.0001) / _denominator : 0.0001);
    }

    double _total;
    double _distinct;
    double _denominator;
    std::vector<double> _logs;
};

/// The tables of the class states met last on this thread (per thread: classification is otherwise
/// free of shared state). Training changes a class's state and so its table; the oldest makes room. A
/// call holds its tables itself, so making room never takes one from under it.
std::shared_ptr<LogTable> tableFor(double total, double distinct) {
    constexpr std::size_t kKept = 8;
    thread_local std::vector<std::shared_ptr<LogTable>> tables;
    thread_local std::size_t oldest = 0;
    for (const std::shared_ptr<LogTable>& table : tables) {
        if (table->isFor(total, distinct)) {
            return table;
        }
    }
    auto table = std::make_shared<LogTable>(total, distinct);
    if (tables.size() < kKept) {
        tables.push_back(table);
    } else {
        tables[oldest] = table;
        oldest = (oldest + 1) % kKept;
    }
    return table;
}

}  // namespace

LogScorer::LogScorer(std::vector<const TokenDistributionImpl*> classes) : _classes(std::move(classes)) {}

std::vector<double> LogScorer::score(const TokenDistributionImpl& message) const {
    const std::size_t n = _classes.size();
    std::vector<double> scores(n, 0.0);
    std::vector<std::shared_ptr<LogTable>> logs(n);
    for (std::size_t i = 0; i < n; ++i) {
        logs[i] = tableFor(_classes[i]->getTotalCount(), _classes[i]->getDistinctCount());
    }
    // The work space of a call, kept per thread so that a message costs no allocations once the
    // buffers have grown to the largest message met (a call completes before the next one starts).
    struct Buffers {
        std::vector<std::string_view> tokens;
        std::vector<std::uint32_t> occurrences;
        std::vector<LaneSearch::Key> keys;
        std::vector<const MemoryLane*> lanes;
        std::vector<std::uint32_t> counts;
    };
    // Work space for up to this many distinct tokens (most messages; under 0.1 MB) is kept.
    constexpr std::size_t kKeptBufferTokens = 1024;
    thread_local Buffers buffers;
    std::vector<std::string_view>& tokens = buffers.tokens;
    std::vector<std::uint32_t>& occurrences = buffers.occurrences;
    tokens.clear();
    occurrences.clear();
    // All of the message's tokens are looked up in a class at once (LaneSearch), then
    // scored in iteration order, so the sums come out the same as token by token.
    message.forEach([&](std::string_view token, std::uint32_t m) {
        if (m != 0) {
            tokens.push_back(token);
            occurrences.push_back(m);
        }
        return true;
    });
    const std::size_t m = tokens.size();
    // A token's key depends on the token alone: computed once, used in every class.
    buffers.keys.resize(m);
    for (std::size_t t = 0; t < m; ++t) {
        buffers.keys[t] = LaneSearch::keyOf(tokens[t]);
    }
    buffers.lanes.resize(m);
    buffers.counts.resize(n * m);  // every count is written by getCounts
    const MemoryLane** const lanes = buffers.lanes.data();
    std::uint32_t* const counts = buffers.counts.data();
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<MemoryLane>& classLanes = _classes[i]->lanes();
        for (std::size_t t = 0; t < m; ++t) {
            // A token longer than a class's maximum cannot be in it.
            lanes[t] = tokens[t].size() < classLanes.size() ? &classLanes[tokens[t].size()] : nullptr;
        }
        LaneSearch::getCounts(lanes, tokens.data(), buffers.keys.data(), m, counts + i * m);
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
            scores[i] += logs[i]->at(counts[i * m + t]) * occurrences[t];
        }
    }
    if (buffers.tokens.capacity() > kKeptBufferTokens) {
        // The work space of a rare large message is not kept for the rest of the thread's life.
        buffers = Buffers{};
    }
    return scores;
}

}  // namespace brindle::classifier
