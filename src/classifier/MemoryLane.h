#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/io/Bytes.h"

namespace brindle::classifier {

struct KeyedToken;

/// The counts of all tokens of one exact length.
///
/// Settled tokens sit in `_permanent`, one flat array of fixed-size records (token bytes, then the count
/// as 4 little-endian bytes) sorted by unsigned byte order: a settled token costs its length + 4 bytes
/// and no allocation of its own. Tokens added since the last compaction wait in the small ordered map
/// `_recent`; `compact` merges it into the array in one linear pass. A token lives in exactly one of
/// the two. A record whose count dropped to 0 stays (counted in `_zeroCount`) until the next merge.
///
/// Misuse (a token of another length, a count of 0) is reported through the assertion facility and
/// changes nothing. Memory exhaustion leaves the lane as it was. Owned by its TokenDistributionImpl;
/// single-threaded.
class MemoryLane {
  public:
    friend class LaneSearch;
    using Recent = std::map<std::string, std::uint32_t, std::less<>>;

    explicit MemoryLane(std::int32_t tokenSize);

    std::int32_t tokenSize() const { return _TokenSize; }
    std::uint32_t chunkSize() const { return _ChunkSize; }

    std::uint32_t getCount(std::string_view token) const;
    std::uint32_t add(std::string_view token, std::uint32_t count);
    std::uint32_t remove(std::string_view token, std::uint32_t count);
    void clear();

    /// The merged records (sorted, no zero counts) without changing the lane.
    void exportBytes(io::filesystem::Bytes& out) const;
    void compact();
    /// Adds distinct tokens given in ascending order, each with a count above 0, and compacts: the
    /// same result as adding each and then compacting, in one linear merge and without a map entry
    /// per token. Built aside: a failure leaves the lane as it was.
    void addSortedAndCompact(const KeyedToken* begin, const KeyedToken* end);
    /// Takes `bytes` as the settled records. The caller has checked that they are whole records in
    /// strictly ascending order (TokenDistributionImpl::readFrom). Records with count 0 are accounted
    /// for, so the distinct count stays right until the next merge drops them.
    void loadBytes(io::filesystem::Bytes bytes);

    std::uint32_t getTotalCount() const { return _totalCount; }
    std::uint32_t getDistinctCount() const;
    bool empty() const { return _permanent.empty() && _recent.empty(); }

    /// Bytes held by the records, the lookup index and the recent map's nodes (an estimate for the
    /// latter).
    std::size_t memoryUsage() const;

    /// Visits (token, count) in iteration order: every record of `_permanent` as stored (zero counts
    /// included), then `_recent` in key order. `visit` returns false to stop; the result is false
    /// when it stopped. Allocates nothing.
    template <typename Visit>
    bool forEach(Visit&& visit) const {
        const char* record = _permanent.data();
        const char* const end = record + _permanent.size();
        for (; record != end; record += _ChunkSize) {
            if (!visit(std::string_view(record, _tokenBytes()), _countAt(record))) {
                return false;
            }
        }
        for (const auto& [token, count] : _recent) {
            if (!visit(std::string_view(token), count)) {
                return false;
            }
        }
        return true;
    }

    const io::filesystem::Bytes& permanent() const { return _permanent; }
    const Recent& recent() const { return _recent; }

    /// The count field of a record.
    static std::uint32_t readCount(const char* countField) {
        std::uint32_t count;
        std::memcpy(&count, countField, sizeof count);
        return count;  // little-endian, as the host is (asserted below)
    }
    /// The first min(8, size) bytes of a token as a big-endian number, zero-filled: tokens of one
    /// length order as these numbers do, up to ties.
    static std::uint64_t prefixOf(std::string_view token);
    /// The hash of a token whose prefix (prefixOf) is `prefix`: the lookup index's key (the top half of
    /// a 64-bit mix, whose high bits are the well-mixed ones).
    static std::uint32_t hashOf(std::string_view token, std::uint64_t prefix);
    /// Lanes with fewer records are searched by halves; larger ones get a hash index on first lookup.
    static constexpr std::size_t kIndexedRecords = 64;
    /// `add` settles the recent tokens once they are this many and an eighth of the records.
    static constexpr std::size_t kRecentLimit = 1024;

  private:
    static std::uint64_t _loadPartial(const char* data, std::size_t size);
    std::size_t _tokenBytes() const { return static_cast<std::size_t>(_TokenSize); }
    std::uint32_t _countAt(const char* record) const { return readCount(record + _TokenSize); }
    void _setCountAt(char* record, std::uint32_t count);
    bool _checkToken(std::string_view token, int line) const;
    bool _checkCount(std::uint32_t count, int line) const;
    /// Both checks of add and remove; false with the count to return when the change must not happen.
    bool _checkChange(std::string_view token, std::uint32_t count, int countLine, int tokenLine,
                      std::uint32_t& unchanged) const;
    /// The record holding `token`, or null.
    const char* _find(std::string_view token) const;
    /// Compares a record's token with `token`, whose first 8 bytes as a big-endian number are `prefix`
    /// (see prefixOf): one integer comparison decides most probes of a search.
    int _compare(const char* record, std::string_view token, std::uint64_t prefix) const;
    /// The first min(8, _TokenSize) bytes of a record as a big-endian number, zero-filled.
    std::uint64_t _recordPrefix(const char* record) const;
    char* _find(std::string_view token);
    std::uint32_t _recordCountAt(std::size_t index) const;
    void _merge(io::filesystem::Bytes& out) const;
    /// Builds `_index` for the current records when the lane is large enough and has none; true when
    /// the lane has one afterwards.
    bool _ensureIndex() const;
    /// Forgets the index: called wherever `_permanent` is replaced (counts change in place and keep it).
    void _dropIndex() {
        _index.clear();
        _index.shrink_to_fit();
    }
    /// The index slot of a token's hash, scaled to the table's size (any size, not only powers of two,
    /// so the table is exactly one and a half slots per record).
    std::size_t _slotOf(std::uint32_t hash) const {
        return static_cast<std::size_t>((std::uint64_t{hash} * _index.size()) >> 32);
    }
    std::size_t _nextSlot(std::size_t slot) const { return slot + 1 == _index.size() ? 0 : slot + 1; }
    // A slot holds record number + 1 in its low 24 bits and 8 more bits of the hash above them: a probe
    // that meets another token's slot is told apart without fetching that record (a cache miss in a
    // class lane of megabytes). A token not in the lane then costs its slots, not their records.
    static constexpr unsigned kSlotRecordBits = 24;
    static constexpr std::uint32_t kSlotRecordMask = (std::uint32_t{1} << kSlotRecordBits) - 1;
    static std::uint32_t _fingerprintOf(std::uint32_t hash) { return hash << kSlotRecordBits; }
    static bool _fingerprintMatches(std::uint32_t entry, std::uint32_t fingerprint) {
        return (entry & ~kSlotRecordMask) == fingerprint;
    }

    std::int32_t _TokenSize;
    std::uint32_t _ChunkSize;
    Recent _recent;
    io::filesystem::Bytes _permanent;
    std::uint32_t _zeroCount = 0;
    std::uint32_t _totalCount = 0;
    // Keeps the token bytes of an 8-byte load from a record of 4 to 7 token bytes (the count follows).
    std::uint64_t _prefixMask;
    // Open addressing over the records of `_permanent`: record number + 1 with 8 bits of the hash
    // (0: empty slot), at the slot _slotOf(hashOf), linear probing, two thirds full: 6 bytes per record.
    // Built by the first batch lookup (classification) after the records changed, so a class lane is hashed
    // once per load or save, and a message's own lanes never are.
    mutable std::vector<std::uint32_t> _index;
};

// The record comparisons are inline: they are the inner step of every search.
static_assert(std::endian::native == std::endian::little);

// The first `size` bytes (at most 8) at `data` as a little-endian number, zero-filled; no byte past them
// is read. Two overlapping loads instead of a loop over the bytes: tokens are mostly short, and this is
// done for every token of every message.
[[gnu::always_inline]] inline std::uint64_t MemoryLane::_loadPartial(const char* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (size >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        return word;
    }
    if (size >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, bytes, 4);
        std::memcpy(&high, bytes + size - 4, 4);
        return low | (std::uint64_t{high} << (8 * (size - 4)));
    }
    if (size == 0) {
        return 0;
    }
    return bytes[0] | (std::uint64_t{bytes[size / 2]} << (8 * (size / 2))) |
           (std::uint64_t{bytes[size - 1]} << (8 * (size - 1)));
}

inline std::uint64_t MemoryLane::prefixOf(std::string_view token) {
    return __builtin_bswap64(_loadPartial(token.data(), token.size()));
}

inline std::uint32_t MemoryLane::hashOf(std::string_view token, std::uint64_t prefix) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    std::uint64_t hash = (prefix ^ token.size()) * kMultiplier;
    for (std::size_t at = 8; at < token.size(); at += 8) {
        const std::uint64_t word = _loadPartial(token.data() + at, token.size() - at);
        hash = (hash ^ (hash >> 32) ^ word) * kMultiplier;
    }
    return static_cast<std::uint32_t>(hash >> 32);
}

[[gnu::always_inline]] inline std::uint64_t MemoryLane::_recordPrefix(const char* record) const {
    if (_TokenSize >= 4) {  // a record has at least 8 bytes: token and count
        std::uint64_t word;
        std::memcpy(&word, record, 8);
        return __builtin_bswap64(word) & _prefixMask;
    }
    return prefixOf(std::string_view(record, _tokenBytes()));
}

[[gnu::always_inline]] inline int MemoryLane::_compare(const char* record, std::string_view token,
                                                       std::uint64_t prefix) const {
    const std::uint64_t own = _recordPrefix(record);
    if (own != prefix) {
        return own < prefix ? -1 : 1;
    }
    return _TokenSize > 8 ? std::memcmp(record + 8, token.data() + 8, _tokenBytes() - 8) : 0;
}

}  // namespace brindle::classifier
