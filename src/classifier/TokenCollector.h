#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::classifier {

class TokenDistribution;

/// Gathers the tokens of one text (each occurrence counts 1) and adds them to a distribution in one go:
/// they are sorted once (bucketed by length, then by bytes, as the lanes order them), counted, and
/// merged into each lane in one pass (TokenDistributionImpl::addSortedAndCompact), instead of one
/// ordered-map entry per token. The parser and the mail info use it. Single use, single-threaded.
class TokenCollector {
  public:
    /// `expected`: about how many tokens will come (reserves room).
    explicit TokenCollector(std::size_t expected = 0);

    /// `token` must stay valid until `flush`: a view into the caller's text, or into `build()`.
    void add(std::string_view token);
    /// A string kept until `flush`, for tokens that are not a view of the text (n-grams).
    std::string& build() { return _built.emplace_back(); }

    /// Adds every collected token to `output` and compacts it. A TokenDistributionImpl gets the
    /// one-pass merge; any other distribution gets `add` per distinct token, then `compact`.
    void flush(TokenDistribution& output);

  private:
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

    void _sortByLengthThenBytes();

    std::vector<Key> _keys;
    std::deque<std::string> _built;
};

}  // namespace brindle::classifier
