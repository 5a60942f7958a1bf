#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "classifier/KeyedToken.h"

namespace brindle::classifier {

class TokenDistribution;

/// Gathers the tokens of one text (each occurrence counts 1) and hands them over in one go: repeated
/// tokens are counted in a hash table as they come, and the distinct ones are sorted once (by length,
/// then by bytes, as the lanes order them), each with its search key. They are merged into each lane of
/// a distribution in one pass (TokenDistributionImpl::addSortedAndCompact) instead of one ordered-map
/// entry per token, or taken as they are (Mail, whose verdict looks them up without building lanes).
/// The parser and Mail use it. Single use, single-threaded.
class TokenCollector {
  public:
    /// `expected`: about how many tokens will come (sizes the table; it grows when needed).
    explicit TokenCollector(std::size_t expected = 0);

    /// `token` must stay valid until `flush`: a view into the caller's text, or into `build()`.
    void add(std::string_view token);
    /// A string kept until `flush`, for tokens that are not a view of the text (n-grams).
    std::string& build() { return _built.emplace_back(); }

    /// Adds every collected token to `output` and compacts it. A TokenDistributionImpl gets the
    /// one-pass merge; any other distribution gets `add` per distinct token, then `compact`.
    void flush(TokenDistribution& output);
    /// The distinct tokens with their counts and keys, in the lanes' order; the collector is spent.
    std::vector<KeyedToken> take();

  private:
    // In a distinct token's key, `prefix` is its first 8 bytes as one big-endian number: most
    // comparisons, in the table and in the sort, are one integer comparison. The hash places it in the
    // table (its top bits), so the table grows without hashing again.
    using Entry = KeyedToken;

    void _resize(unsigned bits);
    /// Puts the entries in the lanes' order: by length, then by bytes.
    void _sort();

    std::vector<Entry> _entries;        // in order of first appearance
    std::vector<std::uint32_t> _slots;  // entry number + 1, 0 for none; linear probing
    unsigned _bits = 0;
    std::deque<std::string> _built;
};

}  // namespace brindle::classifier
