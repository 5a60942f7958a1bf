/*
 * Gives each token its count in a class's lanes. getCounts cuts the tokens into runs of one
 * length, sends each run to the lane of that length, and splits the run into batches of at most
 * kBatch. A batch goes to _probe when the lane has or can build its hash index, and to
 * _searchByHalves otherwise. Both take every token of the batch through one step before the next,
 * so the prefetches for one token overlap the work on the others. A token missing from the records
 * falls back to the lane's recent map.
 */
#include "classifier/LaneSearch.h"

#include <algorithm>

namespace brindle::classifier {
namespace {

// This also sizes the per-batch stack arrays: 256 entries of 8 bytes make 2 KB each.
constexpr std::size_t kBatch = 256;  // the lookups' state stays in the first-level cache

}  // namespace

void LaneSearch::getCounts(const std::vector<MemoryLane>& lanes, const KeyedToken* tokens, std::size_t count,
                           std::uint32_t* counts) {
    // For token sizes 3,3,5 the run [0,2) goes to lane 3 and [2,3) to lane 5. A length that
    // appears in two separate runs is simply looked up twice.
    for (std::size_t start = 0; start < count;) {
        const std::size_t size = tokens[start].token.size();
        std::size_t end = start + 1;
        while (end < count && tokens[end].token.size() == size) {
            ++end;
        }
        // Lanes are indexed by token length, so four lanes cover lengths 0 to 3.
        if (size < lanes.size()) {
            getCounts(lanes[size], tokens + start, end - start, counts + start);
        } else {  // longer than any token the class holds
            std::fill(counts + start, counts + end, 0);
        }
        start = end;
    }
}

void LaneSearch::getCounts(const MemoryLane& lane, const KeyedToken* tokens, std::size_t count,
                           std::uint32_t* counts) {
    if (lane.empty()) {
        std::fill(counts, counts + count, 0);
        return;
    }
    // For 600 tokens the batches are 256, 256 and 88. _ensureIndex builds the index on its first
    // call and returns false when the lane is too small or too large for one.
    for (std::size_t start = 0; start < count; start += kBatch) {
        const std::size_t batch = std::min(kBatch, count - start);
        // An indexed lane holds all of its records in the index: a token the index lacks is only in
        // the recent map.
        if (lane._ensureIndex()) {
            _probe(lane, tokens + start, batch, counts + start);
        } else {
            _searchByHalves(lane, tokens + start, batch, counts + start);
        }
    }
}

void LaneSearch::_probe(const MemoryLane& lane, const KeyedToken* tokens, std::size_t count,
                        std::uint32_t* counts) {
    const std::uint32_t* const index = lane._index.data();
    const char* const records = lane._permanent.data();
    const std::size_t chunk = lane._ChunkSize;
    std::size_t slots[kBatch];
    // First pass: compute each token's home slot and prefetch it.
    for (std::size_t j = 0; j < count; ++j) {
        slots[j] = lane._slotOf(tokens[j].hash);
        __builtin_prefetch(index + slots[j]);
    }
    // Second pass: prefetch the record named by each home slot whose fingerprint matches. Record
    // numbers are stored plus one so that 0 marks an empty slot.
    for (std::size_t j = 0; j < count; ++j) {
        const std::uint32_t entry = index[slots[j]];
        if (entry != 0 &&
            MemoryLane::_fingerprintMatches(entry, MemoryLane::_fingerprintOf(tokens[j].hash))) {
            __builtin_prefetch(records + ((entry & MemoryLane::kSlotRecordMask) - 1) * chunk);
        }
    }
    for (std::size_t j = 0; j < count; ++j) {
        const KeyedToken& token = tokens[j];
        const std::uint32_t fingerprint = MemoryLane::_fingerprintOf(token.hash);
        std::uint32_t found = 0;
        bool settled = false;
        // Linear probing stops at the first empty slot. A fingerprint mismatch skips the slot
        // without reading its record.
        for (std::size_t slot = slots[j]; index[slot] != 0; slot = lane._nextSlot(slot)) {
            const std::uint32_t entry = index[slot];
            if (!MemoryLane::_fingerprintMatches(entry, fingerprint)) {
                continue;
            }
            const char* const record = records + ((entry & MemoryLane::kSlotRecordMask) - 1) * chunk;
            if (lane._compare(record, token.token, token.prefix) == 0) {
                found = lane._countAt(record);
                settled = true;
                break;
            }
        }
        // A token absent from the index can only be in the recent map.
        counts[j] = settled ? found : _recentCount(lane, token);
    }
}

void LaneSearch::_searchByHalves(const MemoryLane& lane, const KeyedToken* tokens, std::size_t count,
                                 std::uint32_t* counts) {
    const char* const base = lane._permanent.data();
    const std::size_t chunk = lane._ChunkSize;
    const std::size_t records = lane._permanent.size() / chunk;
    std::size_t first[kBatch];
    std::size_t length[kBatch];
    std::fill(first, first + count, 0);
    std::fill(length, length + count, records);
    // Each token's window [first, first+length) shrinks in rounds until every window holds at most
    // one record.
    for (bool searching = records > 1; searching;) {
        searching = false;
        for (std::size_t j = 0; j < count; ++j) {
            if (length[j] <= 1) {
                continue;
            }
            const std::size_t half = length[j] / 2;
            const char* const record = base + (first[j] + half) * chunk;
            // Only a tie of the first 8 bytes (rare, and near the end) takes a branch.
            const std::uint64_t own = lane._recordPrefix(record);
            bool less = own < tokens[j].prefix;
            if (own == tokens[j].prefix) [[unlikely]] {
                less = lane._compare(record, tokens[j].token, tokens[j].prefix) < 0;
            }
            // When less is true the mask is all ones and first moves up by half; otherwise it
            // stays put. Length 5 becomes 3 either way.
            first[j] += half & (std::size_t{0} - static_cast<std::size_t>(less));
            length[j] -= half;
            // Prefetch the record this search will read in the next round.
            __builtin_prefetch(base + (first[j] + length[j] / 2) * chunk);
            searching = searching || length[j] > 1;
        }
    }
    for (std::size_t j = 0; j < count; ++j) {
        const KeyedToken& token = tokens[j];
        counts[j] = 0;
        if (records > 0) {
            const char* record = base + first[j] * chunk;
            // The window settles on the last record below the token, or on record 0, so the match
            // can only be here or one record on.
            if (lane._compare(record, token.token, token.prefix) < 0) {
                record += chunk;
            }
            if (record < base + records * chunk && lane._compare(record, token.token, token.prefix) == 0) {
                counts[j] = lane._countAt(record);
                continue;
            }
        }
        counts[j] = _recentCount(lane, token);
    }
}

}  // namespace brindle::classifier
