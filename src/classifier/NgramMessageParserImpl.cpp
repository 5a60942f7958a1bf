#include "classifier/NgramMessageParserImpl.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <vector>

#include "classifier/TokenDistributionImpl.h"
#include "support/debug/Assertion.h"

namespace brindle::classifier {

/// The last `window` words of one parse call. The words are views into the parsed text, which outlives
/// the ring.
class NgramMessageParserImpl::WordRing {
  public:
    explicit WordRing(std::uint32_t window) : _window(window) {}

    void put(std::string_view word) {
        _slots[_write] = word;
        _fill = std::min(_window, _fill + 1);
        _write = (_write + 1) % _window;
    }
    std::uint32_t fill() const { return _fill; }
    /// Word k (0 = oldest) of the last n words; n <= fill.
    std::string_view word(std::uint32_t n, std::uint32_t k) const {
        const std::uint32_t start = _write >= n ? _write - n : _write + _fill - n;
        return _slots[(start + k) % _fill];
    }

  private:
    std::array<std::string_view, 3> _slots{};
    std::uint32_t _window;
    std::uint32_t _fill = 0;
    std::uint32_t _write = 0;
};

NgramMessageParserImpl::NgramMessageParserImpl(std::string_view delimiters, std::int32_t behaviour,
                                               std::uint32_t maxTokenSize)
    : _delimiters(delimiters), _behaviour(behaviour), _ngramWindow(1), _maxTokenSize(maxTokenSize) {
    constexpr const char* kSource = "NgramMessageParserImpl";
    if (!(_behaviour < MaxBehaviours)) {
        debug::raiseAssertion("_behaviour < MaxBehaviours",
                              "Trying to create a parser with an undefined behaviour.", kSource, 59);
    }
    if (!(_behaviour >= 0)) {
        debug::raiseAssertion("_behaviour >= 0", "Trying to create a parser with an undefined behaviour.",
                              kSource, 59);
    }
    if (!(_maxTokenSize > 0)) {
        debug::raiseAssertion("_maxTokenSize > 0", "Setting the maxTokenSize to 0 makes no sense.", kSource,
                              60);
    }
    if ((_behaviour & kWordTriples) != 0) {
        _ngramWindow = 3;
    } else if ((_behaviour & kWordPairs) != 0) {
        _ngramWindow = 2;
    }
    for (const char c : _delimiters) {
        _isDelimiter[static_cast<unsigned char>(c)] = true;
    }
}

/// Collects the tokens of one parse call and hands them to the output at the end. A message's words
/// are mostly repeated and new, so rather than one ordered-map entry per token they are sorted once
/// (by length, then bytes, as the lanes order them), counted, and merged into each lane in one pass.
class NgramMessageParserImpl::TokenSink {
  public:
    explicit TokenSink(std::size_t expected) { _keys.reserve(expected); }

    /// `token` must stay valid until `flush`: a view into the text, or a token built by `build`.
    void add(std::string_view token) { _keys.push_back({MemoryLane::prefixOf(token), token}); }
    std::string& build() { return _built.emplace_back(); }

    void flush(TokenDistribution& output) {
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

  private:
    // Bucketed by length first (one counting pass), then each bucket sorted: shorter sorts, and no
    // length comparisons inside them.
    void _sortByLengthThenBytes() {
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

    // Tokens compare by length first, then by their first 8 bytes as one big-endian number, and only
    // on a tie by the rest: most comparisons are one integer comparison.
    struct Key {
        std::uint64_t prefix;
        std::string_view token;
        bool operator<(const Key& other) const {
            if (token.size() != other.token.size()) {
                return token.size() < other.token.size();
            }
            if (prefix != other.prefix) {
                return prefix < other.prefix;
            }
            return token.size() > 8 &&
                   std::memcmp(token.data() + 8, other.token.data() + 8, token.size() - 8) < 0;
        }
    };

    std::vector<Key> _keys;
    std::deque<std::string> _built;
};

void NgramMessageParserImpl::_emit(const WordRing& ring, std::uint32_t n, TokenSink& sink) const {
    if (n > ring.fill()) {
        return;
    }
    if (n == 1) {  // a single word is already cut and lives in the text: no copy needed
        if (_maxTokenSize > 0) {
            sink.add(ring.word(1, 0));
        }
        return;
    }
    std::string token;
    for (std::uint32_t k = 0; k < n; ++k) {
        // Leading words that already fill the token would make this n-gram equal to a shorter one.
        if (token.size() >= _maxTokenSize) {
            return;
        }
        token += ring.word(n, k);
        if (k + 1 < n) {
            token += ' ';
        }
    }
    if (token.size() > _maxTokenSize) {
        token.resize(_maxTokenSize);
    }
    std::string& kept = sink.build();
    kept = std::move(token);
    sink.add(kept);
}

void NgramMessageParserImpl::parse(std::string_view text, TokenDistribution& output) const {
    WordRing ring(_ngramWindow);
    TokenSink sink(text.size() / 4);
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (true) {
        while (pos < size && _isDelimiter[static_cast<unsigned char>(text[pos])]) {
            ++pos;
        }
        if (pos == size) {
            break;
        }
        const std::size_t start = pos;
        while (pos < size && !_isDelimiter[static_cast<unsigned char>(text[pos])]) {
            ++pos;
        }
        // The rest of a longer word is skipped, not taken as a word of its own.
        ring.put(text.substr(start, std::min<std::size_t>(pos - start, _maxTokenSize)));
        if ((_behaviour & kSingleWords) != 0) {
            _emit(ring, 1, sink);
        }
        if ((_behaviour & kWordPairs) != 0) {
            _emit(ring, 2, sink);
        }
        if ((_behaviour & kWordTriples) != 0) {
            _emit(ring, 3, sink);
        }
    }
    sink.flush(output);
}

}  // namespace brindle::classifier
