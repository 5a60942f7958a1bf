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

std::vector<double> LogScorer::score(KeyedTokens message) const {
    const std::size_t n = _classes.size();
    std::vector<double> scores(n, 0.0);
    std::vector<std::shared_ptr<LogTable>> logs(n);
    for (std::size_t i = 0; i < n; ++i) {
        logs[i] = tableFor(_classes[i]->getTotalCount(), _classes[i]->getDistinctCount());
    }
    // The counts of every token in every class, kept per thread so that a message costs no allocation
    // once it has grown to the largest message met (a call completes before the next one starts).
    // Counts for up to this many distinct tokens (most messages; 8 KB for two classes) are kept.
    constexpr std::size_t kKeptTokens = 1024;
    thread_local std::vector<std::uint32_t> buffer;
    const std::size_t m = message.size();
    buffer.resize(n * m);  // every count is written by getCounts
    std::uint32_t* const counts = buffer.data();
    // All of the message's tokens are looked up in a class at once (LaneSearch), then scored in the
    // message's order, so the sums come out the same as token by token.
    for (std::size_t i = 0; i < n; ++i) {
        LaneSearch::getCounts(_classes[i]->lanes(), message.data(), m, counts + i * m);
    }
    for (std::size_t t = 0; t < m; ++t) {
        bool known = false;
        for (std::size_t i = 0; i < n; ++i) {
            known = known || counts[i * m + t] > 0;
        }
        if (!known || message[t].count == 0) {
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            scores[i] += logs[i]->at(counts[i * m + t]) * message[t].count;
        }
    }
    if (buffer.capacity() > n * kKeptTokens) {
        // The counts of a rare large message are not kept for the rest of the thread's life.
        std::vector<std::uint32_t>().swap(buffer);
    }
    return scores;
}

}  // namespace brindle::classifier
