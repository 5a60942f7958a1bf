#include "classifier/NgramMessageParserImpl.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "classifier/TokenCollector.h"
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

void NgramMessageParserImpl::_emit(const WordRing& ring, std::uint32_t n, TokenCollector& sink) const {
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
    TokenCollector sink(text.size() / 4);
    const std::size_t size = text.size();
    if (_ngramWindow == 1 && _delimiters.size() == 1) {
        // The classifier's own form: single words split at one delimiter (the space). memchr finds the
        // word ends many bytes at a time; no ring is needed for one-word tokens.
        const char delimiter = _delimiters[0];
        const char* const begin = text.data();
        std::size_t pos = 0;
        while (true) {
            while (pos < size && begin[pos] == delimiter) {
                ++pos;
            }
            if (pos == size) {
                break;
            }
            const void* found = std::memchr(begin + pos, delimiter, size - pos);
            const std::size_t end =
                found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - begin) : size;
            if ((_behaviour & kSingleWords) != 0 && _maxTokenSize > 0) {
                sink.add(text.substr(pos, std::min<std::size_t>(end - pos, _maxTokenSize)));
            }
            pos = end;
        }
        sink.flush(output);
        return;
    }
    WordRing ring(_ngramWindow);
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
