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
    // Tokens of indexed lanes (most of a message's, in large classes): their slots and records are
    // fetched a round at a time so that the cache misses of different tokens overlap. An indexed lane
    // holds all of its records in the index, so a token its index lacks is only in the recent map.
    struct Probe {
        const MemoryLane* lane;
        std::size_t j;
        std::size_t slot;
        std::uint64_t prefix;
        std::uint32_t fingerprint;
    };
    Probe probes[kBatch];
    // Tokens of small lanes: a lower bound by halves.
    struct Search {
        const MemoryLane* lane;
        std::size_t j;
        std::uint64_t prefix;
        std::size_t first;
        std::size_t length;
    };
    Search searches[kBatch];
    for (std::size_t start = 0; start < count; start += kBatch) {
        const std::size_t batch = std::min(kBatch, count - start);
        std::size_t probeCount = 0;
        std::size_t searchCount = 0;
        for (std::size_t j = 0; j < batch; ++j) {
            counts[start + j] = 0;
            const MemoryLane* const lane = lanes[start + j];
            const std::string_view token = tokens[start + j];
            if (lane == nullptr || !lane->_checkToken(token, 71)) {
                continue;
            }
            const std::uint64_t prefix =
                keys != nullptr ? keys[start + j].prefix : MemoryLane::prefixOf(token);
            if (lane->_ensureIndex()) {
                const std::uint64_t hash =
                    keys != nullptr ? keys[start + j].hash : MemoryLane::hashOf(token, prefix);
                const std::size_t slot = lane->_slotOf(hash);
                __builtin_prefetch(lane->_index.data() + slot);
                probes[probeCount++] = {lane, j, slot, prefix, MemoryLane::_fingerprintOf(hash)};
            } else {
                searches[searchCount++] = {lane, j, prefix, 0, lane->_permanent.size() / lane->_ChunkSize};
            }
        }
        for (std::size_t p = 0; p < probeCount; ++p) {
            const MemoryLane& lane = *probes[p].lane;
            const std::uint32_t entry = lane._index[probes[p].slot];
            if (entry != 0 && MemoryLane::_fingerprintMatches(entry, probes[p].fingerprint)) {
                __builtin_prefetch(lane._permanent.data() + ((entry & MemoryLane::kSlotRecordMask) - 1) *
                                                                std::size_t{lane._ChunkSize});
            }
        }
        for (std::size_t p = 0; p < probeCount; ++p) {
            const Probe& probe = probes[p];
            const MemoryLane& lane = *probe.lane;
            const std::string_view token = tokens[start + probe.j];
            bool found = false;
            for (std::size_t slot = probe.slot; lane._index[slot] != 0; slot = lane._nextSlot(slot)) {
                const std::uint32_t entry = lane._index[slot];
                if (!MemoryLane::_fingerprintMatches(entry, probe.fingerprint)) {
                    continue;
                }
                const char* record = lane._permanent.data() + ((entry & MemoryLane::kSlotRecordMask) - 1) *
                                                                  std::size_t{lane._ChunkSize};
                if (lane._compare(record, token, probe.prefix) == 0) {
                    counts[start + probe.j] = lane._countAt(record);
                    found = true;
                    break;
                }
            }
            if (!found && !lane._recent.empty()) {
                const auto it = lane._recent.find(token);
                counts[start + probe.j] = it != lane._recent.end() ? it->second : 0;
            }
        }
        // Lower bound by halves, every search of the batch one level per round.
        for (bool searching = true; searching;) {
            searching = false;
            for (std::size_t s = 0; s < searchCount; ++s) {
                Search& search = searches[s];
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
                    less = lane._compare(record, tokens[start + search.j], search.prefix) < 0;
                }
                search.first += half & (std::size_t{0} - static_cast<std::size_t>(less));
                search.length -= half;
                __builtin_prefetch(base + (search.first + search.length / 2) * lane._ChunkSize);
                searching = searching || search.length > 1;
            }
        }
        for (std::size_t s = 0; s < searchCount; ++s) {
            const Search& search = searches[s];
            const MemoryLane& lane = *search.lane;
            const std::string_view token = tokens[start + search.j];
            const std::size_t records = lane._permanent.size() / lane._ChunkSize;
            if (records > 0 && search.first < records) {
                const char* record = lane._permanent.data() + search.first * lane._ChunkSize;
                if (lane._compare(record, token, search.prefix) < 0) {
                    record += lane._ChunkSize;
                }
                if (record < lane._permanent.data() + lane._permanent.size() &&
                    lane._compare(record, token, search.prefix) == 0) {
                    counts[start + search.j] = lane._countAt(record);
                    continue;
                }
            }
            if (!lane._recent.empty()) {
                const auto it = lane._recent.find(token);
                counts[start + search.j] = it != lane._recent.end() ? it->second : 0;
            }
        }
    }
}

}  // namespace brindle::classifier
