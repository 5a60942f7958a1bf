#include "classifier/TokenCollector.h"

#include <algorithm>

#include "classifier/MemoryLane.h"
#include "classifier/TokenDistributionImpl.h"

namespace brindle::classifier {

TokenCollector::TokenCollector(std::size_t expected) {
    _keys.reserve(expected);
}

void TokenCollector::add(std::string_view token) {
    _keys.push_back({MemoryLane::prefixOf(token), token});
}

// Bucketed by length first (one counting pass), then each bucket sorted: shorter sorts, and no length
// comparisons inside them.
void TokenCollector::_sortByLengthThenBytes() {
    std::size_t longest = 0;
    for (const Key& key : _keys) {
        longest = std::max(longest, key.token.size());
    }
    std::vector<std::size_t> starts(longest + 2, 0);
    for (const Key& key : _keys) {
        ++starts[key.token.size() + 1];
    }
    for (std::size_t length = 1; length < starts.size(); ++length) {
        starts[length] += starts[length - 1];
    }
    std::vector<Key> sorted(_keys.size());
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (const Key& key : _keys) {
        sorted[next[key.token.size()]++] = key;
    }
    for (std::size_t length = 0; length + 1 < starts.size(); ++length) {
        std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(starts[length]),
                  sorted.begin() + static_cast<std::ptrdiff_t>(starts[length + 1]));
    }
    _keys.swap(sorted);
}

void TokenCollector::flush(TokenDistribution& output) {
    _sortByLengthThenBytes();
    std::vector<MemoryLane::Counted> counted;
    counted.reserve(_keys.size());
    const Key* previous = nullptr;
    for (const Key& key : _keys) {
        if (previous != nullptr && !(*previous < key)) {  // sorted: not smaller means equal
            ++counted.back().second;
        } else {
            counted.emplace_back(key.token, 1);
        }
        previous = &key;
    }
    if (auto* lanes = dynamic_cast<TokenDistributionImpl*>(&output)) {
        lanes->addSortedAndCompact(counted);
        return;
    }
    for (const auto& [token, count] : counted) {
        output.add(token, count);
    }
    output.compact();
}

}  // namespace brindle::classifier
