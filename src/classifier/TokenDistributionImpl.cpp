/*
 * Keeps token counts in one MemoryLane per token length and routes each single-token call to the
 * lane of its length through _laneFor, while the whole-distribution calls loop over every lane and
 * sum or forward. writeTo emits the lane count and then each lane's records as a length-prefixed
 * char stream. _read checks the lane count, the record alignment and the strict byte order before
 * each lane takes its bytes. addSortedAndCompact walks a span sorted by length and then by bytes
 * once, cutting it into one run per lane.
 */
#include "classifier/TokenDistributionImpl.h"

#include <cstring>
#include <string>

#include "support/database/DatabaseReader.h"
#include "support/database/DatabaseWriter.h"
#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"

namespace brindle::classifier {
namespace {

// Every corruption message ends with " Method readFrom." after the reason the caller streamed into
// `text`, and the exception carries the whole text.
[[noreturn]] void corrupt(util::FixedStream<4096>& text) {
    text << " Method readFrom.";
    throw exceptions::DatabaseReaderException(text.view());
}

}  // namespace

TokenDistributionImpl::TokenDistributionImpl(std::uint32_t maxTokenSize) : _maxTokenSize(maxTokenSize) {
    // One lane per length from 0 to the maximum inclusive, so a maximum of 30 gives 31 lanes and
    // lane i is built for i-byte tokens.
    _lanes.reserve(static_cast<std::size_t>(maxTokenSize) + 1);
    for (std::uint32_t i = 0; i <= maxTokenSize; ++i) {
        _lanes.emplace_back(static_cast<std::int32_t>(i));
    }
}

// Lanes are indexed by the token's length: a longer token has none and must not index past the end.
const MemoryLane* TokenDistributionImpl::_laneFor(std::string_view token, int line) const {
    if (token.size() < _lanes.size()) {
        return &_lanes[token.size()];
    }
    // With a handler that returns (as the recording handler in the tests does), callers receive
    // nullptr and answer 0 without touching any lane.
    debug::raiseAssertion("token.size() < _lanes.size()", "The token is longer than the maximum token size.",
                          "TokenDistributionImpl", line);
    return nullptr;
}

MemoryLane* TokenDistributionImpl::_laneFor(std::string_view token, int line) {
    // Shares the length check with the const overload; the returned pointer points into `_lanes`
    // of this non-const object.
    return const_cast<MemoryLane*>(std::as_const(*this)._laneFor(token, line));
}

std::uint32_t TokenDistributionImpl::getCount(std::string_view token) const {
    const MemoryLane* lane = _laneFor(token, __LINE__);
    return lane != nullptr ? lane->getCount(token) : 0;
}

std::uint32_t TokenDistributionImpl::getTotalCount() const {
    // Sums the per-lane totals in 32 bits.
    std::uint32_t total = 0;
    for (const MemoryLane& lane : _lanes) {
        total += lane.getTotalCount();
    }
    return total;
}

std::uint32_t TokenDistributionImpl::add(std::string_view token, std::uint32_t count) {
    MemoryLane* lane = _laneFor(token, __LINE__);
    return lane != nullptr ? lane->add(token, count) : 0;
}

std::uint32_t TokenDistributionImpl::remove(std::string_view token, std::uint32_t count) {
    MemoryLane* lane = _laneFor(token, __LINE__);
    return lane != nullptr ? lane->remove(token, count) : 0;
}

void TokenDistributionImpl::clear() {
    for (MemoryLane& lane : _lanes) {
        lane.clear();
    }
}

void TokenDistributionImpl::compact() {
    for (MemoryLane& lane : _lanes) {
        lane.compact();
    }
}

std::uint32_t TokenDistributionImpl::getDistinctCount() const {
    std::uint32_t distinct = 0;
    for (const MemoryLane& lane : _lanes) {
        distinct += lane.getDistinctCount();
    }
    return distinct;
}

void TokenDistributionImpl::writeTo(util::database::DatabaseWriter& writer) const {
    // Written as int32 and read back by _read as uint32: the same four bytes.
    writer.putPrimitive(static_cast<std::int32_t>(_lanes.size()));
    io::filesystem::Bytes records;
    for (const MemoryLane& lane : _lanes) {
        // Each lane is exported in full and written as one char stream, even when empty; an empty
        // distribution of maximum 30 therefore writes 4 + 31 × 4 = 128 bytes.
        lane.exportBytes(records);
        writer.putCharStream(records);
    }
}

void TokenDistributionImpl::readFrom(util::database::DatabaseReader& reader) {
    _read(reader);
}

void TokenDistributionImpl::readFrom(TrainingDataReader& reader) {
    _read(reader);
}

template <typename Reader>
void TokenDistributionImpl::_read(Reader& reader) {
    // Clearing first means a reader already at its end leaves an empty distribution that still has
    // all its lanes.
    clear();
    if (reader.isAtEnd()) {
        return;
    }
    std::uint32_t laneCount = 0;
    reader.getNextPrimitive(laneCount);
    // A single buffer serves every check, because the first failed check throws.
    util::FixedStream<4096> text;
    text << "The database is corrupt, ";
    // Every token has to find its lane, and this distribution has exactly one per length up to the
    // maximum: any other count would index outside the lanes or lose tokens.
    if (laneCount != _lanes.size()) {
        text << "it holds " << laneCount << " token lanes where " << static_cast<std::uint32_t>(_lanes.size())
             << " were expected.";
        corrupt(text);
    }
    io::filesystem::Bytes records;
    for (MemoryLane& lane : _lanes) {
        std::uint32_t length = 0;
        reader.getNextPrimitive(length);
        reader.getNextCharStream(records, length);
        // A record is the token bytes followed by a 4-byte count, so lane 1 has 5-byte records and
        // a 4-byte payload is rejected.
        const std::size_t chunk = lane.chunkSize();
        if (records.size() % chunk != 0) {
            text << "the lane of " << lane.tokenSize() << "-byte tokens is not a whole number of records.";
            corrupt(text);
        }
        // Lookups are binary searches: an unsorted or repeated record would make counts vanish.
        const std::size_t tokenBytes = chunk - 4;
        // Each record is compared with the previous one, and a result ≥ 0 catches both disorder
        // and repeats. memcmp orders bytes as unsigned. In lane 0 tokenBytes is 0, memcmp returns
        // 0, and so more than one record there is rejected.
        for (std::size_t at = chunk; at < records.size(); at += chunk) {
            if (std::memcmp(records.data() + at - chunk, records.data() + at, tokenBytes) >= 0) {
                text << "the tokens of the lane of " << lane.tokenSize()
                     << "-byte tokens are out of order or repeated.";
                corrupt(text);
            }
        }
        // The lane takes ownership of the buffer; reassigning `records` gives the next lane a
        // known empty buffer to read into.
        lane.loadBytes(std::move(records));
        records = {};
    }
}

void TokenDistributionImpl::addSortedAndCompact(KeyedTokens tokens) {
    // Tokens are sorted by length and lanes are visited in ascending length, so each lane's tokens
    // form one contiguous run that starts where the previous lane's run ended.
    const KeyedToken* run = tokens.data();
    const KeyedToken* const end = run + tokens.size();
    for (MemoryLane& lane : _lanes) {
        const KeyedToken* runEnd = run;
        while (runEnd != end && runEnd->token.size() == static_cast<std::size_t>(lane.tokenSize())) {
            ++runEnd;
        }
        if (run == runEnd) {
            // A lane with no tokens is still compacted, so every lane ends up compacted. For
            // example, lengths 1, 1 and 3 give lane 0 compact, lane 1 a merge of two, lane 2
            // compact and lane 3 a merge of one.
            lane.compact();
        } else {
            lane.addSortedAndCompact(run, runEnd);
        }
        run = runEnd;
    }
    // Any tokens left over are either longer than the maximum, which _laneFor reports, or had a
    // lane and so arrived out of length order, which is asserted. None of them is added.
    for (; run != end; ++run) {
        if (_laneFor(run->token, __LINE__) != nullptr) {
            DEBUG_ASSERT_DESCRIBED(false, "Tokens added in bulk must be sorted by length.");
        }
    }
}

// The iterator's position starts at lane index 0, and lanes.size() marks the end.
TokenIterator TokenDistributionImpl::begin() const {
    return TokenIterator(this, 0);
}

TokenIterator TokenDistributionImpl::end() const {
    return TokenIterator(this, _lanes.size());
}

std::size_t TokenDistributionImpl::memoryUsage() const {
    // Only the lanes' own reported usage is summed.
    std::size_t bytes = 0;
    for (const MemoryLane& lane : _lanes) {
        bytes += lane.memoryUsage();
    }
    return bytes;
}

}  // namespace brindle::classifier
