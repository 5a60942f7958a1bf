#include "classifier/TokenCollector.h"

#include <algorithm>
#include <cstring>

#include "classifier/MemoryLane.h"
#include "classifier/TokenDistributionImpl.h"

namespace brindle::classifier {
namespace {

// Tables start at most this large: a long text of few distinct words would otherwise reserve room for
// every word it has.
constexpr unsigned kMaxStartBits = 12;
constexpr unsigned kMinBits = 6;

bool sameToken(std::string_view a, std::uint64_t prefixA, std::string_view b, std::uint64_t prefixB) {
    return prefixA == prefixB && a.size() == b.size() &&
           (a.size() <= 8 || std::memcmp(a.data() + 8, b.data() + 8, a.size() - 8) == 0);
}

// Longer tokens than this are rare (the classifier cuts its tokens far shorter): a text that has one is
// sorted in one piece instead of by length first.
constexpr std::size_t kMaxBucketedSize = 1024;

// The lanes' order within one length: by the 8-byte prefix, and only on a tie by the rest.
bool before(std::string_view a, std::uint64_t prefixA, std::string_view b, std::uint64_t prefixB) {
    if (prefixA != prefixB) {
        return prefixA < prefixB;
    }
    return a.size() > 8 && std::memcmp(a.data() + 8, b.data() + 8, a.size() - 8) < 0;
}

}  // namespace

TokenCollector::TokenCollector(std::size_t expected) {
    // Words repeat: a message has about half as many distinct tokens as words (a third to two thirds in
    // the public corpus). Room for half, at most two thirds full; a larger share grows the table.
    const std::size_t distinct = expected / 2;
    unsigned bits = kMinBits;
    while (bits < kMaxStartBits && 2 * (std::size_t{1} << bits) < 3 * distinct) {
        ++bits;
    }
    _resize(bits);
    _entries.reserve(std::min(distinct, std::size_t{1} << kMaxStartBits));
}

void TokenCollector::_resize(unsigned bits) {
    std::vector<std::uint32_t> slots(std::size_t{1} << bits, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        std::size_t slot = _entries[i].hash >> (32 - bits);
        while (slots[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        slots[slot] = static_cast<std::uint32_t>(i + 1);
    }
    _slots.swap(slots);
    _bits = bits;
}

void TokenCollector::add(std::string_view token) {
    const std::uint64_t prefix = MemoryLane::prefixOf(token);
    const std::uint32_t hash = MemoryLane::hashOf(token, prefix);
    const std::size_t mask = _slots.size() - 1;
    std::size_t slot = hash >> (32 - _bits);
    while (_slots[slot] != 0) {
        Entry& entry = _entries[_slots[slot] - 1];
        if (sameToken(entry.token, entry.prefix, token, prefix)) {
            ++entry.count;
            return;
        }
        slot = (slot + 1) & mask;
    }
    _entries.push_back({token, 1, hash, prefix});
    _slots[slot] = static_cast<std::uint32_t>(_entries.size());
    if (3 * _entries.size() > 2 * _slots.size()) {  // at most two thirds full
        _resize(_bits + 1);
    }
}

std::vector<KeyedToken> TokenCollector::take() {
    std::vector<std::uint32_t>().swap(_slots);
    _sort();
    return std::move(_entries);
}

void TokenCollector::flush(TokenDistribution& output) {
    const std::vector<KeyedToken> tokens = take();
    if (auto* lanes = dynamic_cast<TokenDistributionImpl*>(&output)) {
        lanes->addSortedAndCompact(tokens);
        return;
    }
    for (const KeyedToken& token : tokens) {
        output.add(token.token, token.count);
    }
    output.compact();
}

void TokenCollector::_sort() {
    const auto less = [](const Entry& a, const Entry& b) {
        if (a.token.size() != b.token.size()) {
            return a.token.size() < b.token.size();
        }
        return before(a.token, a.prefix, b.token, b.prefix);
    };
    std::size_t longest = 0;
    for (const Entry& entry : _entries) {
        longest = std::max(longest, entry.token.size());
    }
    if (longest > kMaxBucketedSize) {
        std::sort(_entries.begin(), _entries.end(), less);
        return;
    }
    // The lanes' order puts length first: the entries are dealt out by length (one pass, no comparison),
    // and only the entries of one length are sorted among themselves. Up to 8 bytes, the prefix is the
    // whole token, and one integer comparison decides.
    std::vector<std::size_t> starts(longest + 2, 0);
    for (const Entry& entry : _entries) {
        ++starts[entry.token.size() + 1];
    }
    for (std::size_t size = 1; size < starts.size(); ++size) {
        starts[size] += starts[size - 1];
    }
    std::vector<Entry> sorted(_entries.size());
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (const Entry& entry : _entries) {
        sorted[next[entry.token.size()]++] = entry;
    }
    for (std::size_t size = 0; size <= longest; ++size) {
        const auto first = sorted.begin() + static_cast<std::ptrdiff_t>(starts[size]);
        const auto last = sorted.begin() + static_cast<std::ptrdiff_t>(starts[size + 1]);
        if (last - first < 2) {
            continue;
        }
        if (size <= 8) {
            std::sort(first, last, [](const Entry& a, const Entry& b) { return a.prefix < b.prefix; });
        } else {
            std::sort(first, last, [](const Entry& a, const Entry& b) {
                return before(a.token, a.prefix, b.token, b.prefix);
            });
        }
    }
    _entries.swap(sorted);
}

}  // namespace brindle::classifier
