#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::classifier {

class TokenDistribution;

/// Gathers the tokens of one text (each occurrence counts 1) and adds them to a distribution in one go:
/// repeated tokens are counted in a hash table as they come, the distinct ones are sorted once (by length,
/// then by bytes, as the lanes order them) and merged into each lane in one pass
/// (TokenDistributionImpl::addSortedAndCompact), instead of one ordered-map entry per token. The parser
/// and Mail use it. Single use, single-threaded.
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

  private:
    // One distinct token. `prefix` is its first 8 bytes as one big-endian number (MemoryLane::prefixOf):
    // most comparisons, in the table and in the sort, are one integer comparison. `hash` is the top half
    // of MemoryLane::hashOf, kept so that the table grows without hashing again.
    struct Entry {
        std::uint64_t prefix;
        std::string_view token;
        std::uint32_t count;
        std::uint32_t hash;
    };

    void _resize(unsigned bits);
    /// Puts the entries in the lanes' order: by length, then by bytes.
    void _sort();

    std::vector<Entry> _entries;        // in order of first appearance
    std::vector<std::uint32_t> _slots;  // entry number + 1, 0 for none; linear probing
    unsigned _bits = 0;
    std::deque<std::string> _built;
};

}  // namespace brindle::classifier
