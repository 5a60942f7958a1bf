#include "classifier/LaneSearch.h"

#include <algorithm>

namespace brindle::classifier {

void LaneSearch::getCounts(const MemoryLane* const* lanes, const std::string_view* tokens, std::size_t count,
                           std::uint32_t* counts) {
    getCounts(lanes, tokens, nullptr, count, counts);
}

void LaneSearch::getCounts(const MemoryLane* const* lanes, const std::string_view* tokens, const Key* keys,
                           std::size_t count, std::uint32_t* counts) {
    constexpr std::size_t kBatch = 256;  // the searches' state stays in the first-level cache
    struct Search {
        const MemoryLane* lane;
        std::uint64_t prefix;
        std::size_t first;
        std::size_t length;
    };
    Search searches[kBatch];
    // Tokens of indexed lanes (most of a message's, in large classes): hashed, then their slots and
    // records fetched a round at a time so that the cache misses of different tokens overlap.
    struct Probe {
        std::size_t j;
        std::size_t slot;
        std::uint32_t fingerprint;
    };
    Probe probes[kBatch];
    for (std::size_t start = 0; start < count; start += kBatch) {
        const std::size_t batch = std::min(kBatch, count - start);
        std::size_t probeCount = 0;
        for (std::size_t j = 0; j < batch; ++j) {
            const MemoryLane* lane = lanes[start + j];
            if (lane != nullptr && !lane->_checkToken(tokens[start + j], 71)) {
                lane = nullptr;
            }
            const std::uint64_t prefix =
                keys != nullptr ? keys[start + j].prefix : MemoryLane::prefixOf(tokens[start + j]);
            std::size_t records = lane != nullptr ? lane->_permanent.size() / lane->_ChunkSize : 0;
            if (lane != nullptr && lane->_ensureIndex()) {
                const std::uint64_t hash =
                    keys != nullptr ? keys[start + j].hash : MemoryLane::hashOf(tokens[start + j], prefix);
                const std::size_t slot = lane->_slotOf(hash);
                __builtin_prefetch(lane->_index.data() + slot);
                probes[probeCount++] = {j, slot, MemoryLane::_fingerprintOf(hash)};
                records = 0;  // nothing to search by halves
            }
            searches[j] = {lane, prefix, 0, records};
            counts[start + j] = 0;
        }
        for (std::size_t p = 0; p < probeCount; ++p) {
            const MemoryLane& lane = *searches[probes[p].j].lane;
            const std::uint32_t entry = lane._index[probes[p].slot];
            if (entry != 0 && MemoryLane::_fingerprintMatches(entry, probes[p].fingerprint)) {
                __builtin_prefetch(lane._permanent.data() + ((entry & MemoryLane::kSlotRecordMask) - 1) *
                                                                std::size_t{lane._ChunkSize});
            }
        }
        for (std::size_t p = 0; p < probeCount; ++p) {
            Search& search = searches[probes[p].j];
            const MemoryLane& lane = *search.lane;
            const std::string_view token = tokens[start + probes[p].j];
            bool found = false;
            for (std::size_t slot = probes[p].slot; lane._index[slot] != 0; slot = lane._nextSlot(slot)) {
                const std::uint32_t entry = lane._index[slot];
                if (!MemoryLane::_fingerprintMatches(entry, probes[p].fingerprint)) {
                    continue;
                }
                const char* record = lane._permanent.data() + ((entry & MemoryLane::kSlotRecordMask) - 1) *
                                                                  std::size_t{lane._ChunkSize};
                if (lane._compare(record, token, search.prefix) == 0) {
                    counts[start + probes[p].j] = lane._countAt(record);
                    found = true;
                    break;
                }
            }
            if (found) {
                search.lane = nullptr;  // settled: no search by halves, no look in the recent map
            } else {
                search.first = lane._permanent.size() / lane._ChunkSize;  // past the records: recent map only
            }
        }
        // Lower bound by halves, every search of the batch one level per round.
        for (bool searching = true; searching;) {
            searching = false;
            for (std::size_t j = 0; j < batch; ++j) {
                Search& search = searches[j];
                if (search.length <= 1) {
                    continue;
                }
                const MemoryLane& lane = *search.lane;
                const char* const base = lane._permanent.data();
                const std::size_t half = search.length / 2;
                const char* const record = base + (search.first + half) * lane._ChunkSize;
                // The outcome is a coin toss for the branch predictor: turn it into arithmetic. Only a
                // tie of the first 8 bytes (rare, and near the end) takes a branch.
                const std::uint64_t own = lane._recordPrefix(record);
                bool less = own < search.prefix;
                if (own == search.prefix) [[unlikely]] {
                    less = lane._compare(record, tokens[start + j], search.prefix) < 0;
                }
                search.first += half & (std::size_t{0} - static_cast<std::size_t>(less));
                search.length -= half;
                __builtin_prefetch(base + (search.first + search.length / 2) * lane._ChunkSize);
                searching = searching || search.length > 1;
            }
        }
        for (std::size_t j = 0; j < batch; ++j) {
            const Search& search = searches[j];
            if (search.lane == nullptr) {
                continue;
            }
            const MemoryLane& lane = *search.lane;
            const std::string_view token = tokens[start + j];
            const std::size_t records = lane._permanent.size() / lane._ChunkSize;
            if (records > 0 && search.first < records) {
                const char* record = lane._permanent.data() + search.first * lane._ChunkSize;
                if (lane._compare(record, token, search.prefix) < 0) {
                    record += lane._ChunkSize;
                }
                if (record < lane._permanent.data() + lane._permanent.size() &&
                    lane._compare(record, token, search.prefix) == 0) {
                    counts[start + j] = lane._countAt(record);
                    continue;
                }
            }
            if (!lane._recent.empty()) {
                const auto it = lane._recent.find(token);
                counts[start + j] = it != lane._recent.end() ? it->second : 0;
            }
        }
    }
}

}  // namespace brindle::classifier
